// Raw HTTP requests through the same parser settings and conversion as the
// server, then through the route table and middleware against a scratch
// SQLite store. Every answer must be a valid status, and JSON answers must
// be JSON.
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app.h"
#include "crypto.h"
#include "request_convert.h"
#include "snapshot_body.h"
#include "targets.h"

namespace http = boost::beast::http;
using namespace veskora::server;

namespace {
App& app() {
  static App* instance = [] {
    crypto::init();
    static char dir[] = "/tmp/veskora-fuzz.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::atexit([] { std::filesystem::remove_all(dir); });
    Config c;
    c.data_dir = dir;
    c.auth_per_minute = 1000000;
    c.event_per_minute = 1000000;
    c.fetch_per_minute = 1000000;
    c.quiet = true;
    auto* a = new App(c, open_storage(c.data_dir, "", 1));
    return a;
  }();
  return *instance;
}
}  // namespace

bool veskora_fuzz_request(const std::uint8_t* data, std::size_t size) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(64 * 1024);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(data, size), ec);
  if (ec == http::error::need_more && !parser.is_done()) parser.put_eof(ec);
  if (ec || !parser.is_done()) return true;  // the transport answers 400/413/431
  auto msg = parser.release();
  Request req = to_request(msg, "127.0.0.1");
  // The fetch proxy would go out to the network; its URL handling is
  // covered by the proxy's own tests.
  if (req.path == "/fetch") return true;
  Response res = app().handle(req);
  if (res.status < 100 || res.status > 599) return false;
  const std::string& body = res.shared ? *res.shared : res.body;
  if (res.get("Content-Type").rfind("application/json", 0) == 0 && !is_valid_json(body)) return false;
  return true;
}
