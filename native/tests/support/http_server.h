#pragma once
// A tiny HTTP/1.1 server for tests and benchmarks: one request per
// connection, answered by a handler that writes raw bytes, so tests can send
// exactly the headers, encodings and pauses they need.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace veskora::testing {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
};

class HttpConnection {
 public:
  HttpConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
  // False once the peer has gone or the server is stopping.
  bool send(std::string_view bytes);
  // Waits, waking early when the server stops; false when it did.
  bool pause(int milliseconds);
  // Status line and headers; Content-Length is added when `length` is given.
  bool send_head(int status, std::string_view reason, const std::vector<std::string>& headers,
                 std::optional<uint64_t> length);

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

class HttpServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpConnection&)>;
  explicit HttpServer(Handler handler);  // listens on 127.0.0.1, port 0
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;
  std::vector<HttpRequest> requests();

 private:
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::vector<HttpRequest> requests_;
};

}  // namespace veskora::testing
