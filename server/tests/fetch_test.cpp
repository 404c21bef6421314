// The page-fetch proxy: pages come back with their final address and type,
// and no spelling of an internal address, directly or on any redirect hop,
// ever gets a connection.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.h"

using nlohmann::json;
using vt::http;

namespace {

// Percent-encodes all but the unreserved characters, so a whole URL fits into one query parameter.
// A colon, byte 0x3A, becomes "%3A" from its high half 3 and low half 10.
std::string encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would index before the digit table and is not
  // valid input for isalnum.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else out += {'%', hex[c >> 4], hex[c & 15]};
  }
  return out;
}

// Gives an empty string for a body that is not a JSON object with a message, so a wrong answer
// fails the caller's comparison instead of throwing.
std::string message_of(const vt::HttpResult& r) {
  auto j = json::parse(r.body, nullptr, false);
  return j.is_object() && j.contains("message") ? j["message"].get<std::string>() : "";
}

std::string redirect_to(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The reason phrase is always "X", so a phrase such as "Not Found" in the proxy's message cannot
// have come from the upstream. An empty type leaves the header out.
std::string page(int status, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(FetchProxy, InternalAddressesAreRefusedWithoutConnecting) {
  // The victim would answer with a normal page, so a request that slipped through would show up as
  // a 200 and as a counted connection.
  vt::Upstream victim([](const std::string&) { return page(200, "text/html", "internal secret"); });
  vt::TempDir dir;
  // The high rate keeps these requests from being answered with 429 in place of the refusal under
  // test.
  vt::ServerProcess s({"--data", dir.path + "/data", "--fetch-rate", "1000"});
  std::string p = std::to_string(victim.port);
  // Most of these are loopback in other notations: 2130706433 is 127 * 2^24 + 1, 0177 is octal for
  // 127, and 127.1 is the short form. The last two are the unspecified addresses, which can also
  // reach the local host.
  for (const std::string host : {"127.0.0.1", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "0x7f.1", "0x7f000001",
                                 "2130706433", "0177.0.0.1", "127.1", "localhost", "[::1]", "[::]", "0.0.0.0"}) {
    auto r = http("GET", s.base() + "/fetch?url=" + encode("http://" + host + ":" + p + "/"));
    EXPECT_EQ(r.status, 403) << host << " -> " << r.body;
    EXPECT_NE(message_of(r).find("请求失败"), std::string::npos) << host;
  }
  // A 403 alone could still follow a connection attempt, so the listener's own count is checked as
  // well.
  EXPECT_EQ(victim.connections, 0);
}

TEST(FetchProxy, EveryRedirectHopIsCheckedAgain) {
  vt::Upstream victim([](const std::string&) { return page(200, "text/html", "internal secret"); });
  std::string vp = std::to_string(victim.port);
  // The first hop lands here and is allowed, so each refusal below has to come from checking the
  // redirect target.
  vt::Upstream site([vp](const std::string& path) {
    if (path == "/to-ip") return redirect_to("http://127.0.0.1:" + vp + "/");
    if (path == "/to-mapped") return redirect_to("http://[::ffff:127.0.0.1]:" + vp + "/");
    if (path == "/to-hex") return redirect_to("http://0x7f.1:" + vp + "/");
    if (path == "/to-name") return redirect_to("http://localhost:" + vp + "/admin");
    if (path == "/to-metadata") return redirect_to("http://169.254.169.254/latest/meta-data/");
    if (path == "/to-file") return redirect_to("file:///etc/passwd");
    if (path == "/to-gopher") return redirect_to("gopher://127.0.0.1:" + vp + "/");
    return page(404, "text/plain", "no");
  });
  vt::TempDir dir;
  // The test switch lets the proxy reach the site's port alone.
  vt::ServerProcess s(
      {"--data", dir.path + "/data", "--fetch-rate", "1000", "--test-fetch-loopback-port", std::to_string(site.port)});
  std::string sp = std::to_string(site.port);
  // Forbidden addresses give 403 and unsupported schemes give 400. The loopback targets use the
  // victim's port, which the switch does not open.
  struct Case {
    const char* path;
    int status;
    const char* message_part;
  } cases[] = {
      {"/to-ip", 403, "请求失败"},
      {"/to-mapped", 403, "请求失败"},
      {"/to-hex", 403, "请求失败"},
      {"/to-name", 403, "请求失败"},
      {"/to-metadata", 403, "169.254.169.254"},
      {"/to-file", 400, "仅支持 http/https，收到: file"},
      {"/to-gopher", 400, "仅支持 http/https，收到: gopher"},
  };
  for (const auto& c : cases) {
    auto r = http("GET", s.base() + "/fetch?url=" + encode("http://127.0.0.1:" + sp + c.path));
    EXPECT_EQ(r.status, c.status) << c.path << " -> " << r.body;
    EXPECT_NE(message_of(r).find(c.message_part), std::string::npos) << c.path << " -> " << r.body;
  }
  EXPECT_EQ(victim.connections, 0);
}

TEST(FetchProxy, PagesComeBackWithFinalAddressAndType) {
  // These bytes are not valid UTF-8, so a proxy that converted or re-encoded the text would change
  // them.
  std::string gbk_bytes = "<p>\xc4\xe3\xba\xc3</p>";  // passed through as bytes
  vt::Upstream site([&](const std::string& path) {
    if (path == "/start") return redirect_to("/middle");
    // The relative location resolves against /middle, which gives /page?x=1.
    if (path == "/middle") return std::string("HTTP/1.1 301 Moved\r\nLocation: page?x=1\r\nContent-Length: 0\r\n\r\n");
    if (path == "/page?x=1") return page(200, "text/html; charset=gbk", gbk_bytes);
    if (path == "/untyped") return page(200, "", "plain");
    if (path == "/missing") return page(404, "text/html", "<h1>gone</h1>");
    if (path == "/teapot") return page(418, "text/html", "");
    // Never settles on a page: /loop leads to /loop5, then to /loop6, whose length is 6, so it
    // points at itself.
    if (path.rfind("/loop", 0) == 0) return redirect_to("/loop" + std::to_string(path.size()));
    // One byte over the 10 MB limit, while /limit below is exactly 10485760 bytes and must pass
    // whole.
    if (path == "/huge") return page(200, "text/html", std::string(10 * 1024 * 1024 + 1, 'h'));
    if (path == "/limit") return page(200, "text/html", std::string(10 * 1024 * 1024, 'h'));
    return page(500, "text/plain", "unexpected " + path);
  });
  vt::TempDir dir;
  vt::ServerProcess s(
      {"--data", dir.path + "/data", "--fetch-rate", "1000", "--test-fetch-loopback-port", std::to_string(site.port)});
  std::string origin = "http://127.0.0.1:" + std::to_string(site.port);
  auto fetch = [&](const std::string& path) { return http("GET", s.base() + "/fetch?url=" + encode(origin + path)); };

  auto ok = fetch("/start");
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.body, gbk_bytes);
  // Names the page that answered after both redirects, not the address that was asked for.
  EXPECT_EQ(ok.header("x-final-url"), origin + "/page?x=1");
  EXPECT_EQ(ok.header("content-type"), "text/html; charset=gbk");
  EXPECT_NE(ok.header("content-security-policy").find("sandbox"), std::string::npos)
      << "fetched markup must not run on our origin";

  // The upstream sent no type here, so the proxy has to supply this one itself.
  EXPECT_EQ(fetch("/untyped").header("content-type"), "text/html");
  EXPECT_EQ(fetch("/limit").body.size(), 10u * 1024 * 1024);

  // The message is what tells these failures apart. The status only has to be an error, which also
  // rules out the 0 that http leaves when no answer arrives.
  struct Case {
    std::string url;
    const char* message;
  } failures[] = {
      {origin + "/missing", "HTTP 404 Not Found"},
      {origin + "/teapot", "HTTP 418 I'm a teapot"},
      {origin + "/loop", "重定向"},
      {origin + "/huge", "响应体超过 10 MB 限制"},
      {"ftp://example.com/file", "仅支持 http/https，收到: ftp"},
      {"not a url", "URL 解析失败: "},
  };
  for (const auto& f : failures) {
    auto r = http("GET", s.base() + "/fetch?url=" + encode(f.url));
    EXPECT_GE(r.status, 400) << f.url;
    EXPECT_NE(message_of(r).find(f.message), std::string::npos) << f.url << " -> " << r.body;
  }
  // A request without the url parameter is the caller's mistake.
  EXPECT_EQ(http("GET", s.base() + "/fetch").status, 400);
}

TEST(FetchProxy, RateLimitedPerAddress) {
  vt::TempDir dir;
  vt::ServerProcess s({"--data", dir.path + "/data", "--fetch-rate", "2"});
  // The ftp scheme is refused without any upstream, yet each refused request still uses up the
  // budget of 2, so the third one gets 429.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(http("GET", s.base() + "/fetch?url=ftp%3A%2F%2Fx").status, 400);
  auto r = http("GET", s.base() + "/fetch?url=ftp%3A%2F%2Fx");
  EXPECT_EQ(r.status, 429);
  EXPECT_NE(message_of(r).find("rate limit"), std::string::npos);
}

}  // namespace
