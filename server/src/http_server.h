#pragma once
#include <cstdint>
#include <memory>

#include "app.h"

namespace veskora::server {

// The transport: Beast over Asio with one coroutine per connection,
// keep-alive, header and body limits, time-outs, and a graceful stop (on
// SIGINT/SIGTERM or stop()): no new connections, idle ones closed, requests
// in flight answered first.
class HttpServer {
 public:
  HttpServer(App& app);
  ~HttpServer();
  // Binds the configured address; returns the port (useful with port 0).
  std::uint16_t bind();
  // Serves until stopped; returns once every connection has ended.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veskora::server
