#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veskora::server {

// Every setting of the server, with its default. Filled from VESKORA_*
// variables first, then from flags, and validated before anything listens.
struct Config {
  std::string listen_host = "127.0.0.1";
  std::uint16_t listen_port = 8787;
  std::string data_dir = "./data";
  std::string database_url;                // PostgreSQL when set, else SQLite under data_dir
  std::string web_dir;                     // UI web build served at /
  std::string releases_dir;                // update feed served at /updates/
  std::string public_url;                  // the address pages reach this server at; empty: their own origin
  std::vector<std::string> allow_origins;  // added to the defaults
  bool trust_proxy = false;                // take the client address from X-Forwarded-For

  std::size_t max_snapshot_bytes = 64u << 20;
  std::size_t max_event_bytes = 16u << 10;
  std::size_t max_json_bytes = 64u << 10;  // auth bodies and everything else
  std::size_t max_header_bytes = 16u << 10;
  int read_timeout_s = 30;
  int write_timeout_s = 60;
  int idle_timeout_s = 75;

  std::int64_t token_ttl_s = 30LL * 24 * 3600;
  int history_versions = 30;
  int auth_per_minute = 10;    // login/register attempts per address and per account
  int fetch_per_minute = 30;   // proxy fetches per address
  int event_per_minute = 240;  // usage events per address
  int io_threads = 2;
  int worker_threads = 8;
  int fetch_threads = 8;
  std::vector<std::uint16_t> test_fetch_loopback_ports;  // test-only SSRF exception
  bool quiet = false;                                    // no access log

  // The allowed origins: the desktop app's scheme, the server's own web
  // origin, then whatever was configured.
  std::vector<std::string> effective_origins() const;
};

struct ConfigResult {
  std::optional<Config> config;
  std::string error;  // set when config is empty and help was not asked for
  bool help = false;
};

// Parses args (without the program name) over the given environment lookup.
ConfigResult parse_config(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env);
std::string help_text();
std::vector<std::pair<std::string, std::string>> process_env();

// Splits "host:port", "[v6]:port" or ":port"; false when malformed.
bool split_listen(const std::string& text, std::string& host, std::uint16_t& port);

}  // namespace veskora::server
