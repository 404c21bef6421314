#pragma once
// Test harness: the real server binary started on port 0, a curl-based
// client, a scratch folder, a private PostgreSQL schema per test, and a tiny
// upstream web server for the fetch proxy.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vt {

struct HttpResult {
  long status = 0;  // 0: no response
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string header(const std::string& lower) const {
    auto it = headers.find(lower);
    return it == headers.end() ? "" : it->second;
  }
};

HttpResult http(const std::string& method, const std::string& url, const std::string& body = "",
                const std::vector<std::string>& headers = {});
// Sends raw bytes on a fresh connection and returns what came back until close.
std::string raw_exchange(int port, const std::string& bytes, int timeout_ms = 5000);

struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
};

class ServerProcess {
 public:
  // log_path: where the server's standard error (the access log) goes.
  explicit ServerProcess(const std::vector<std::string>& args, const std::string& log_path = "");
  ~ServerProcess();
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  void signal(int sig);
  int wait_exit();  // exit status, or 128 + signal
  int port = 0;
  pid_t pid = -1;

 private:
  int out_fd_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// Runs the server binary with args (for the admin command); returns stdout.
std::string run_server_command(const std::vector<std::string>& args, int* exit_code);

// A fresh schema in the test PostgreSQL, or "" with *why set when none is
// available.
std::string postgres_url(std::string* why);

// Accepts connections on 127.0.0.1 and answers each request with
// respond(path) (a whole raw HTTP response).
class Upstream {
 public:
  explicit Upstream(std::function<std::string(const std::string& path)> respond);
  ~Upstream();
  int port = 0;
  std::atomic<int> connections{0};

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::function<std::string(const std::string&)> respond_;
  std::thread thread_;
};

std::string snapshot_json(int marker, std::size_t pad = 0);
std::string register_user(const std::string& base, const std::string& email, const std::string& password = "secret-pw",
                          const std::string& name = "Tester");

}  // namespace vt
