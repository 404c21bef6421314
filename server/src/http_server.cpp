/*
 * Serves HTTP over TCP: one coroutine accepts sockets and starts a session per connection, which
 * reads a request, hands it to App on a thread pool, writes the answer and loops while the
 * connection is kept alive. Handlers run on the worker or fetch pool, so they do not hold up the
 * I/O threads. The set of open connections is shared under a mutex. Stopping closes the acceptor
 * and cancels idle reads, while busy sessions finish their answer and then see the flag. bind()
 * has to come before run().
 */
#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_set>

#include "clock.h"
#include "log.h"
#include "request_convert.h"
#include "veskora/text.h"

namespace veskora::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
constexpr auto tuple_awaitable = net::as_tuple(use_awaitable);

namespace {

struct Conn {
  explicit Conn(tcp::socket s) : stream(std::move(s)) {}
  beast::tcp_stream stream;
  // True from the end of the header read until the answer is written; begin_stop cancels only
  // connections where it is false.
  bool busy = false;  // touched only on the connection's strand
};

}  // namespace

// Members are built in declaration order and destroyed in reverse: cfg comes before ioc and the
// pools because it sizes them, and acceptor and signals go before the ioc they are bound to. cfg
// refers to App's own configuration, so App must outlive this object.
struct HttpServer::Impl {
  explicit Impl(App& a)
      : app(a),
        cfg(a.config()),
        ioc(cfg.io_threads),
        workers(static_cast<std::size_t>(cfg.worker_threads)),
        fetchers(static_cast<std::size_t>(cfg.fetch_threads)),
        acceptor(ioc),
        signals(ioc, SIGINT, SIGTERM) {}

  App& app;
  const Config& cfg;
  net::io_context ioc;
  net::thread_pool workers;
  net::thread_pool fetchers;
  tcp::acceptor acceptor;
  net::signal_set signals;
  std::atomic<bool> stopping{false};
  std::mutex mu;
  std::unordered_set<std::shared_ptr<Conn>> conns;

  void log(const Request& req, int status, std::size_t bytes, double ms) {
    if (cfg.quiet) return;
    // Path only: the query may carry a user's URL, bodies are never logged.
    std::string path = req.path.size() > 200 ? req.path.substr(0, 200) : req.path;
    // The time is cut, not rounded, to two decimals: 12.3456 becomes 1234 and is logged as 12.34.
    log_json({{"ts", iso8601_ms(now_ms())},
              {"remote", req.client},
              {"method", req.method},
              {"path", path},
              {"status", status},
              {"bytes", bytes},
              {"ms", static_cast<double>(static_cast<long>(ms * 100)) / 100}});
  }

  template <class Body>
  awaitable<beast::error_code> send(Conn& c, http::response<Body>& res) {
    c.stream.expires_after(std::chrono::seconds(cfg.write_timeout_s));
    auto [ec, n] = co_await http::async_write(c.stream, res, tuple_awaitable);
    co_return ec;
  }

  // A plain error answer from the transport itself; the connection closes after it.
  awaitable<void> reject(Conn& c, int status, const char* text, unsigned version) {
    Response error = error_response(status, text);
    http::response<http::string_body> res{static_cast<http::status>(status), version};
    for (auto& [k, v] : error.headers) res.set(k, v);
    res.body() = std::move(error.body);
    res.keep_alive(false);
    res.prepare_payload();
    co_await send(c, res);
  }

  // Runs the synchronous handler on the lane's pool, then resumes the session on its own strand.
  // Capturing req by reference holds because the session waits here until the handler returns.
  awaitable<Response> call(App::Lane lane, const Request& req) {
    auto& pool = lane == App::Lane::fetch ? fetchers : workers;
    co_return co_await net::co_spawn(
        pool.get_executor(), [this, &req]() -> awaitable<Response> { co_return app.handle(req); }, use_awaitable);
  }

  // Tries the file first, then the shared body, then the plain one. HEAD gets the headers and
  // length without the content, and bytes still receives the full size. Returns whether the write
  // succeeded.
  awaitable<bool> write_response(Conn& c, const Request& req, Response& res, unsigned version, bool keep_alive,
                                 std::size_t& bytes) {
    bool head = req.method == "HEAD";
    if (!res.file.empty()) {
      http::file_body::value_type file;
      beast::error_code ec;
      file.open(res.file.c_str(), beast::file_mode::scan, ec);
      if (!ec) {
        bytes = static_cast<std::size_t>(file.size());
        if (head) {
          http::response<http::empty_body> out{static_cast<http::status>(res.status), version};
          for (auto& [k, v] : res.headers) out.set(k, v);
          // Set by hand, since prepare_payload on an empty body would not announce the file's
          // size.
          out.content_length(file.size());
          out.keep_alive(keep_alive);
          co_return !(co_await send(c, out));
        }
        http::response<http::file_body> out{static_cast<http::status>(res.status), version, std::move(file)};
        for (auto& [k, v] : res.headers) out.set(k, v);
        out.keep_alive(keep_alive);
        out.prepare_payload();
        co_return !(co_await send(c, out));
      }
      // A file that cannot be opened replaces the whole response, so the 404 goes out through the
      // string branch below and is also what the session logs.
      res = error_response(404, "not found");
    }
    if (res.shared && !head) {
      // Written straight from the shared copy; the pointer keeps it alive.
      auto keep = res.shared;
      http::response<http::span_body<const char>> out{static_cast<http::status>(res.status), version};
      for (auto& [k, v] : res.headers) out.set(k, v);
      out.keep_alive(keep_alive);
      out.body() = http::span_body<const char>::value_type(keep->data(), keep->size());
      out.prepare_payload();
      bytes = keep->size();
      co_return !(co_await send(c, out));
    }
    // Only HEAD gets here with a shared body; the copy just supplies the length.
    if (res.shared) res.body = *res.shared;
    http::response<http::string_body> out{static_cast<http::status>(res.status), version};
    for (auto& [k, v] : res.headers) out.set(k, v);
    out.keep_alive(keep_alive);
    bytes = res.body.size();
    if (head) {
      out.content_length(res.body.size());
    } else {
      out.body() = std::move(res.body);
      out.prepare_payload();
    }
    co_return !(co_await send(c, out));
  }

  // Takes the pointer by value, so the coroutine frame keeps the connection alive while it is
  // suspended.
  awaitable<void> session(std::shared_ptr<Conn> c) {
    beast::flat_buffer buffer;
    std::string peer;
    {
      beast::error_code ec;
      auto ep = c->stream.socket().remote_endpoint(ec);
      if (!ec) {
        auto a = ep.address();
        // An IPv4 client on an IPv6 socket shows as a mapped address; it is reduced to plain IPv4
        // so the loopback test and the limits see one spelling.
        peer = a.is_v6() && a.to_v6().is_v4_mapped()
                   ? net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string()
                   : a.to_string();
      }
    }
    bool peer_loopback = peer.rfind("127.", 0) == 0 || peer == "::1";
    while (!stopping) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(cfg.max_header_bytes));
      // The per-route limit is applied once the request line is known.
      parser.body_limit(std::max({cfg.max_snapshot_bytes, cfg.max_event_bytes, cfg.max_json_bytes}));
      // Checking stopping, clearing busy and starting the read happen in one run on the strand, so
      // a cancel posted by begin_stop finds either a busy session or a pending read.
      c->busy = false;
      c->stream.expires_after(std::chrono::seconds(cfg.idle_timeout_s));
      auto [ec, n] = co_await http::async_read_header(c->stream, buffer, parser, tuple_awaitable);
      c->busy = true;
      auto started = std::chrono::steady_clock::now();
      if (ec == http::error::header_limit) {
        co_await reject(*c, 431, "request header too large", 11);
        break;
      }
      if (ec == http::error::body_limit) {
        co_await reject(*c, 413, "request body too large", 11);
        break;
      }
      // Peer gone, idle time over or cancelled by a stop: close without an answer.
      if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
          ec == net::error::connection_reset || ec == net::error::eof || ec == net::error::bad_descriptor)
        break;
      if (ec) {
        co_await reject(*c, 400, "malformed request", 11);
        break;
      }
      // Refers into parser, so it must not be used after release() below.
      auto& head = parser.get();
      unsigned version = head.version();
      std::string path(head.target().substr(0, head.target().find('?')));
      std::string method(head.method_string());
      std::size_t limit = app.body_limit(method, path);
      // A declared length over the route's limit is refused before 100 Continue invites the body.
      // Chunked bodies declare none and are caught by the parser's limit while reading.
      if (auto len = parser.content_length(); len && *len > limit) {
        co_await reject(*c, 413, "request body too large", version);
        break;
      }
      parser.body_limit(limit);
      // Beast reads at most the buffer's spare capacity per call (512 bytes
      // minimum); give a large body room so it arrives in few reads.
      if (auto len = parser.content_length(); (len && *len > 16384) || parser.chunked()) buffer.reserve(64 * 1024);
      if (beast::iequals(head[http::field::expect], "100-continue")) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        c->stream.expires_after(std::chrono::seconds(cfg.write_timeout_s));
        auto [wec, wn] =
            co_await net::async_write(c->stream, net::buffer(kContinue, sizeof kContinue - 1), tuple_awaitable);
        if (wec) break;
      }
      // One deadline for the whole body, not renewed per read, so a slow sender cannot stretch it.
      c->stream.expires_after(std::chrono::seconds(cfg.read_timeout_s));
      auto [rec, rn] = co_await http::async_read(c->stream, buffer, parser, tuple_awaitable);
      if (rec == http::error::body_limit) {
        co_await reject(*c, 413, "request body too large", version);
        break;
      }
      if (rec) {
        if (rec != beast::error::timeout && rec != http::error::end_of_stream && rec != net::error::eof)
          co_await reject(*c, 400, "malformed request", version);
        break;
      }
      auto msg = parser.release();
      Request req = to_request(msg, peer);
      // The header counts only when it comes from a loopback peer. Its last entry, the one added
      // by the nearest proxy, is taken: "a, b" gives "b". An empty entry or one of 64 or more
      // characters leaves the peer address as client.
      if (cfg.trust_proxy && peer_loopback) {
        std::string fwd(req.header("x-forwarded-for"));
        auto comma = fwd.rfind(',');
        std::string last(text::trim_ascii_space(comma == std::string::npos ? fwd : fwd.substr(comma + 1)));
        if (!last.empty() && last.size() < 64) req.client = last;
      }
      bool keep_alive = msg.keep_alive();
      Response res = co_await call(app.lane(req), req);
      // Checked again because a stop may have come while the handler ran; the answer then tells
      // the client that the connection closes.
      keep_alive = keep_alive && !stopping;
      std::size_t bytes = 0;
      bool written = co_await write_response(*c, req, res, version, keep_alive, bytes);
      log(req, res.status, bytes,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (!written || !keep_alive) break;
      if (buffer.size() == 0 && buffer.capacity() > 16384) buffer.shrink_to_fit();  // idle connections stay small
    }
    beast::error_code ignored;
    c->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    c->stream.close();
    std::lock_guard lock(mu);
    conns.erase(c);
  }

  awaitable<void> listen() {
    while (true) {
      // Each socket gets its own strand, so a session's steps never overlap even with several I/O
      // threads.
      auto [ec, socket] = co_await acceptor.async_accept(net::make_strand(ioc), tuple_awaitable);
      if (ec) {
        if (!acceptor.is_open() || stopping) co_return;
        continue;  // e.g. out of descriptors; keep serving the others
      }
      auto c = std::make_shared<Conn>(std::move(socket));
      {
        std::lock_guard lock(mu);
        conns.insert(c);
      }
      net::co_spawn(c->stream.get_executor(), session(c), net::detached);
    }
  }

  void begin_stop() {
    // Only the first call acts; a signal and stop() may both arrive.
    if (stopping.exchange(true)) return;
    net::post(ioc, [this] {
      beast::error_code ignored;
      acceptor.close(ignored);
      // Ends the pending signal wait, which would otherwise keep ioc.run() from returning.
      signals.cancel(ignored);
      std::lock_guard lock(mu);
      // busy may be read only on the connection's strand, so the check is posted there.
      for (auto& c : conns)
        net::post(c->stream.get_executor(), [c] {
          if (!c->busy) c->stream.socket().cancel();
        });
    });
  }
};

HttpServer::HttpServer(App& app) : impl_(std::make_unique<Impl>(app)) {}
HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::bind() {
  auto& i = *impl_;
  auto addr = net::ip::make_address(i.cfg.listen_host);
  tcp::endpoint ep(addr, i.cfg.listen_port);
  i.acceptor.open(ep.protocol());
  i.acceptor.set_option(net::socket_base::reuse_address(true));
  i.acceptor.bind(ep);
  i.acceptor.listen(net::socket_base::max_listen_connections);
  return i.acceptor.local_endpoint().port();
}

void HttpServer::run() {
  auto& i = *impl_;
  i.signals.async_wait([this](const beast::error_code& ec, int) {
    // The cancel in begin_stop also runs this handler, with an error set; that must not count as a
    // signal.
    if (!ec) stop();
  });
  net::co_spawn(i.ioc, i.listen(), net::detached);
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread runs ioc too: 4 gives 3 extra threads.
  for (int t = 1; t < i.cfg.io_threads; ++t) threads.emplace_back([&] { i.ioc.run(); });
  i.ioc.run();
  for (auto& t : threads) t.join();
  i.workers.join();
  i.fetchers.join();
}

// Returns without waiting; the closing is posted to ioc, and run() returns when it is done.
void HttpServer::stop() { impl_->begin_stop(); }

}  // namespace veskora::server
