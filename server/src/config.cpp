/*
 * Turns environment variables and command-line flags into one validated Config. A single table of
 * options drives the parsing of both sources and the help text, so a row added there shows up in
 * all three. The environment is applied first and the flags over it, each value going through its
 * row's apply function, which returns an error text or an empty string. Parsing stops at the first
 * error, and a Config is handed out only when everything passed. The list of allowed web origins
 * is derived later from the finished settings.
 */
#include "config.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "veskora/text.h"

// The POSIX array of "NAME=value" strings, ended by a null pointer. The declaration must stay
// outside the namespace, or it would name a different variable that nothing defines.
extern char** environ;

namespace veskora::server {
namespace {

// One setting. parse_config matches flag and env exactly and calls apply with the raw text;
// help_text prints the rest.
struct Option {
  const char* flag;
  const char* env;
  const char* arg;  // nullptr for a switch
  const char* help;
  // Must return an empty string on success, since any other text aborts parsing and is shown after
  // the flag or variable name.
  std::function<std::string(Config&, const std::string&)> apply;  // error text or ""
};

// Parses into a long long and checks the range before narrowing, so a large value is refused
// instead of wrapping. The limits passed in must therefore fit T. On failure out keeps its old
// value.
template <class T>
std::string set_number(T& out, const std::string& v, long long lo, long long hi) {
  long long n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // from_chars stops at the first character it can't use, so the end pointer is compared too:
  // "10x" parses as 10 but is refused. Empty text and a leading '+' or blank fail as well.
  if (ec != std::errc() || p != v.data() + v.size() || n < lo || n > hi)
    return "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  out = static_cast<T>(n);
  return "";
}

std::string set_bool(bool& out, const std::string& v) {
  // The empty string means true because a bare switch such as --quiet arrives without a value. A
  // variable set to nothing therefore turns its switch on too. The words are case-sensitive.
  if (v == "" || v == "1" || v == "true" || v == "yes") return out = true, "";
  if (v == "0" || v == "false" || v == "no") return out = false, "";
  return "expected true or false";
}

// Built on the first call and kept until the program ends, so parse_config may hold pointers to
// its rows. Flags and variable names must be unique: a repeated variable would apply both rows, a
// repeated flag only the last.
const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"--listen", "VESKORA_LISTEN", "ADDR:PORT",
       "address to listen on (default 127.0.0.1:8787; port 0 picks a free one)",
       [](Config& c, const std::string& v) {
         return split_listen(v, c.listen_host, c.listen_port) ? "" : "expected HOST:PORT";
       }},
      {"--data", "VESKORA_DATA", "DIR", "data directory; the SQLite file veskora.db lives here (default ./data)",
       [](Config& c, const std::string& v) { return c.data_dir = v, std::string(); }},
      {"--database", "VESKORA_DATABASE", "URL", "PostgreSQL connection URL (postgresql://…); SQLite when absent",
       [](Config& c, const std::string& v) { return c.database_url = v, std::string(); }},
      {"--web", "VESKORA_WEB", "DIR", "UI web build served at / (route paths resolve to their .html pages)",
       [](Config& c, const std::string& v) { return c.web_dir = v, std::string(); }},
      {"--releases", "VESKORA_RELEASES", "DIR", "release folder served at /updates/ (latest.json and packages)",
       [](Config& c, const std::string& v) { return c.releases_dir = v, std::string(); }},
      {"--public-url", "VESKORA_PUBLIC_URL", "URL",
       "the address users reach this server at, when a proxy puts it elsewhere (e.g. https://sync.example.org); pages "
       "of the web build talk to it. Default: the address the page was loaded from",
       [](Config& c, const std::string& v) {
         std::string url = v;
         while (!url.empty() && url.back() == '/') url.pop_back();
         bool http = url.starts_with("http://") || url.starts_with("https://");
         if (!http || url.find_first_of(" \t\r\n\"'<>?#") != std::string::npos || url.size() <= url.find("://") + 3)
           return std::string("expected an http(s) address like https://sync.example.org");
         c.public_url = url;
         return std::string();
       }},
      {"--allow-origin", "VESKORA_ALLOW_ORIGIN", "ORIGIN",
       "allow cross-origin calls from ORIGIN (repeatable; the variable takes a comma list). veskora://app and the "
       "server's own http origin are always allowed",
       [](Config& c, const std::string& v) {
         std::stringstream ss(v);
         std::string item;
         while (std::getline(ss, item, ',')) {
           item = std::string(text::trim_ascii_space(item));
           if (item.empty()) continue;
           // Browsers send an Origin header without a trailing slash, so an entry ending in one
           // could not equal it.
           if (item.find("://") == std::string::npos || item.back() == '/')
             return std::string("expected an origin like https://example.org (no trailing slash)");
           c.allow_origins.push_back(item);
         }
         return std::string();
       }},
      {"--trust-proxy", "VESKORA_TRUST_PROXY", nullptr,
       "behind a reverse proxy on this machine: take the client address from X-Forwarded-For when the peer is loopback",
       [](Config& c, const std::string& v) { return set_bool(c.trust_proxy, v); }},
      {"--max-snapshot-bytes", "VESKORA_MAX_SNAPSHOT_BYTES", "N", "largest snapshot upload in bytes (default 67108864)",
       [](Config& c, const std::string& v) { return set_number(c.max_snapshot_bytes, v, 1024, 1LL << 32); }},
      {"--history", "VESKORA_HISTORY", "N", "earlier snapshot versions kept per account (default 30)",
       [](Config& c, const std::string& v) { return set_number(c.history_versions, v, 0, 100000); }},
      {"--token-ttl", "VESKORA_TOKEN_TTL", "SECONDS", "session lifetime (default 2592000, 30 days)",
       [](Config& c, const std::string& v) { return set_number(c.token_ttl_s, v, 60, 10LL * 365 * 86400); }},
      {"--auth-rate", "VESKORA_AUTH_RATE", "N",
       "sign-in and sign-up attempts per minute, per address and per account (default 10)",
       [](Config& c, const std::string& v) { return set_number(c.auth_per_minute, v, 1, 1000000); }},
      {"--fetch-rate", "VESKORA_FETCH_RATE", "N", "page fetches per minute per address (default 30)",
       [](Config& c, const std::string& v) { return set_number(c.fetch_per_minute, v, 1, 1000000); }},
      {"--event-rate", "VESKORA_EVENT_RATE", "N", "usage events per minute per address (default 240)",
       [](Config& c, const std::string& v) { return set_number(c.event_per_minute, v, 1, 1000000); }},
      {"--read-timeout", "VESKORA_READ_TIMEOUT", "SECONDS", "time to receive one request (default 30)",
       [](Config& c, const std::string& v) { return set_number(c.read_timeout_s, v, 1, 3600); }},
      {"--write-timeout", "VESKORA_WRITE_TIMEOUT", "SECONDS", "time to send one response (default 60)",
       [](Config& c, const std::string& v) { return set_number(c.write_timeout_s, v, 1, 3600); }},
      {"--idle-timeout", "VESKORA_IDLE_TIMEOUT", "SECONDS", "keep-alive idle time (default 75)",
       [](Config& c, const std::string& v) { return set_number(c.idle_timeout_s, v, 1, 3600); }},
      {"--io-threads", "VESKORA_IO_THREADS", "N", "network threads (default 2)",
       [](Config& c, const std::string& v) { return set_number(c.io_threads, v, 1, 64); }},
      {"--workers", "VESKORA_WORKERS", "N", "database and hashing threads (default 8)",
       [](Config& c, const std::string& v) { return set_number(c.worker_threads, v, 1, 256); }},
      {"--fetch-workers", "VESKORA_FETCH_WORKERS", "N", "page fetches in progress at once (default 8)",
       [](Config& c, const std::string& v) { return set_number(c.fetch_threads, v, 1, 256); }},
      {"--test-fetch-loopback-port", "VESKORA_TEST_FETCH_LOOPBACK_PORT", "PORT",
       "TESTS ONLY: let the page fetch reach loopback addresses on this port (repeatable). Never set in production",
       [](Config& c, const std::string& v) {
         // Parsed into a local first, so that only a valid port joins the list. Port 0 is refused
         // here, though --listen accepts it.
         std::uint16_t p = 0;
         auto e = set_number(p, v, 1, 65535);
         if (e.empty()) c.test_fetch_loopback_ports.push_back(p);
         return e;
       }},
      {"--quiet", "VESKORA_QUIET", nullptr, "no access log",
       [](Config& c, const std::string& v) { return set_bool(c.quiet, v); }},
  };
  return table;
}

}  // namespace

// Splits at the last colon, because an IPv6 host contains colons itself: "[::1]:8787" gives host
// "::1" and port 8787. host and port are written only on success, so a caller keeps its defaults
// on failure.
bool split_listen(const std::string& text, std::string& host, std::uint16_t& port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string h = text.substr(0, colon);
  std::string p = text.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  // ":8080" has no host part and means every IPv4 interface.
  if (h.empty()) h = "0.0.0.0";
  if (h.find_first_of(" /") != std::string::npos) return false;
  // Read into a wider type than the port, so that 65536 is seen as too large instead of becoming
  // 0.
  unsigned n = 0;
  auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
  if (p.empty() || ec != std::errc() || ptr != p.data() + p.size() || n > 65535) return false;
  host = h;
  port = static_cast<std::uint16_t>(n);
  return true;
}

// Uses listen_port as it stands. When port 0 was configured, the real port must be stored first,
// or the server's own origins would end in ":0".
std::vector<std::string> Config::effective_origins() const {
  std::vector<std::string> out = {"veskora://app"};
  std::string port = std::to_string(listen_port);
  for (const char* h : {"127.0.0.1", "localhost"}) out.push_back(std::string("http://") + h + ":" + port);
  if (listen_host != "127.0.0.1" && listen_host != "0.0.0.0" && listen_host != "::")
    out.push_back("http://" + (listen_host.find(':') != std::string::npos ? "[" + listen_host + "]" : listen_host) +
                  ":" + port);
  out.insert(out.end(), allow_origins.begin(), allow_origins.end());
  return out;
}

std::vector<std::pair<std::string, std::string>> process_env() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e && *e; ++e) {
    std::string kv = *e;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (kv.rfind("VESKORA_", 0) != 0) continue;
    // Splits at the first '=', so a value may contain more of them, as a database URL with
    // parameters does.
    auto eq = kv.find('=');
    if (eq != std::string::npos) out.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
  }
  return out;
}

// On return exactly one of three things holds: config is set, error is set, or help is true.
// Settings collect in a local Config, so a half-applied one does not leave this function.
ConfigResult parse_config(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  ConfigResult r;
  Config c;
  // A variable that matches no row is ignored, whereas an unknown flag below is an error.
  for (const auto& [k, v] : env) {
    for (const auto& o : options()) {
      if (k != o.env) continue;
      if (auto e = o.apply(c, v); !e.empty()) {
        r.error = std::string(o.env) + ": " + e;
        return r;
      }
    }
  }
  bool origins_from_flags = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // Help wins over whatever follows it, but a bad variable or an earlier bad flag has already
    // returned its error.
    if (a == "--help" || a == "-h") {
      r.help = true;
      return r;
    }
    std::string value;
    bool has_inline = false;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_inline = true;
    }
    const Option* opt = nullptr;
    for (const auto& o : options())
      if (a == o.flag) opt = &o;
    if (!opt) {
      r.error = "unknown option " + a + " (see --help)";
      return r;
    }
    // A switch does not consume the next argument: "--quiet=false" works, but in "--quiet false"
    // the second word is read as an unknown option.
    if (opt->arg && !has_inline) {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return r;
      }
      value = args[++i];
    }
    // Only the first --allow-origin clears the list, so later ones add to it. Without such a flag
    // the origins from the environment stay.
    if (a == "--allow-origin" && !origins_from_flags) {
      c.allow_origins.clear();  // flags replace what the environment said
      origins_from_flags = true;
    }
    if (auto e = opt->apply(c, value); !e.empty()) {
      r.error = a + ": " + e;
      return r;
    }
  }
  // Checked after both sources are merged, so only the final values count. The data directory
  // matters just for SQLite, so it may be empty when a database URL is given.
  if (c.database_url.empty() && c.data_dir.empty()) {
    r.error = "--data must not be empty";
    return r;
  }
  if (!c.database_url.empty() && c.database_url.rfind("postgres://", 0) != 0 &&
      c.database_url.rfind("postgresql://", 0) != 0) {
    r.error = "--database: expected a postgresql:// URL";
    return r;
  }
  // The only place that sets config, so its presence tells the caller that parsing succeeded.
  r.config = c;
  return r;
}

std::string help_text() {
  std::ostringstream out;
  out << "veskora-server " << VESKORA_VERSION
      << ": the Veskora sync service (accounts, cloud snapshot, usage events,\n"
         "page-fetch proxy, update feed and the web build).\n\n"
         "Usage:\n"
         "  veskora-server [OPTIONS]\n"
         "  veskora-server snapshot list --email EMAIL [--data DIR | --database URL]\n"
         "  veskora-server snapshot restore --email EMAIL --version ID [--data DIR | --database URL]\n\n"
         "Options (each also read from the environment variable shown; flags win):\n";
  // Rows appear in table order, each with its variable in brackets. Switches have no argument name
  // to print. --help has no row in the table, so it is added by hand after the loop.
  for (const auto& o : options()) {
    std::string head = std::string("  ") + o.flag + (o.arg ? std::string(" ") + o.arg : "");
    out << head << "\n      " << o.help << "  [" << o.env << "]\n";
  }
  out << "  --help\n      this text\n";
  return out.str();
}

}  // namespace veskora::server
