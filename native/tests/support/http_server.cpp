/*
 * Runs one accepting thread and one worker thread per connection. A worker reads the request head,
 * records it, lets the handler write the answer and closes the socket. The mutex guards the lists
 * of workers, open sockets and recorded requests, while the atomic stop flag ends the loops in the
 * accepting thread and in the connection calls. Shutdown depends on a fixed order, kept in the
 * destructor.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace veskora::testing {

bool HttpConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return; without it SIGPIPE would end the whole test process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool HttpConnection::pause(int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Sleeps in slices of 20 ms so that a long pause does not hold up the destructor, which waits
  // for this thread.
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !stopping_;
}

bool HttpConnection::send_head(int status, std::string_view reason, const std::vector<std::string>& headers,
                               std::optional<uint64_t> length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const auto& h : headers) head += h + "\r\n";
  // Without a length, the end of the body is marked by closing the connection.
  if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return send(head);
}

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so test programs can run side by side. The chosen
  // number is read back with getsockname below.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("test server cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because the thread uses the listening socket as soon as it runs.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The accepting thread must be gone first; after that no new worker or socket can be added to
  // the lists.
  acceptor_.join();
  {
    // Shutting the sockets down wakes workers blocked in recv or send. The lock is released before
    // the joins, since each worker takes it to finish and would otherwise wait forever.
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& w : workers_) w.join();
  ::close(listen_fd_);
}

std::string HttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> HttpServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The timeout of 100 ms bounds how long a stop can go unnoticed when no client connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpServer::serve(int fd) {
  std::string buffer;
  char chunk[4096];
  // Reads up to the blank line that ends the headers or until 64 KiB have arrived. A body is not
  // waited for.
  while (buffer.find("\r\n\r\n") == std::string::npos && buffer.size() < 65536) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  HttpRequest request;
  std::size_t end = buffer.find("\r\n");
  // A connection that closes before sending one full line is neither recorded nor passed to the
  // handler.
  if (end != std::string::npos) {
    std::string line = buffer.substr(0, end);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the two characters from
    // position 4, "/a". With a single space both searches agree and method and target stay empty.
    auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 != std::string::npos && sp2 > sp1) {
      request.method = line.substr(0, sp1);
      request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    std::size_t pos = end + 2;
    while (true) {
      std::size_t next = buffer.find("\r\n", pos);
      if (next == std::string::npos || next == pos) break;
      std::string header = buffer.substr(pos, next - pos);
      auto colon = header.find(':');
      if (colon != std::string::npos) {
        std::string name = header.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        auto value = header.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A repeated header keeps its last value.
        request.headers[name] = value;
      }
      pos = next + 2;
    }
    {
      // Recorded before the handler runs, so a test can see the request while the answer is still
      // being sent.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    HttpConnection connection(fd, stopping_);
    handler_(request, connection);
  }
  // The socket leaves the list and is closed under one lock. Otherwise the destructor could shut
  // down a number that the system had already given to another file.
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace veskora::testing
