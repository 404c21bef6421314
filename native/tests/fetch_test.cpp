// collect_url against a local server that misbehaves on purpose.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>

#include "support/http_server.h"
#include "veskora/fetch.h"

namespace {

using veskora::fetch::collect_url;
using veskora::fetch::Options;
using veskora::testing::HttpConnection;
using veskora::testing::HttpRequest;
using veskora::testing::HttpServer;

// 10,485,760 bytes. The `/size/` and `/unsized/` paths and the expected error texts below spell
// out numbers derived from this, so they have to change together with it.
constexpr uint64_t kLimit = 10 * 1024 * 1024;
const std::string kPage = "<html><body>你好, page</body></html>";

std::string gzip(const std::string& in) {
  z_stream z{};
  // Window bits 31 is 15 for the largest window plus 16 to ask for a gzip wrapper instead of a
  // zlib one.
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is asked after the setup so that it allows for the gzip wrapper. With that much
  // room a single Z_FINISH call completes the stream.
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string brotli(const std::string& in) {
  // `size` goes into the encoder as the room available and comes back as the coded length, which
  // then trims `out`.
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                        reinterpret_cast<const uint8_t*>(in.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Streams `n` bytes of 'a' without building them in memory first.
void send_body(HttpConnection& c, uint64_t n) {
  static const std::string block(64 * 1024, 'a');
  while (n) {
    // For 10,485,761 bytes this gives 160 full blocks of 65,536 and a last send of one byte.
    std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(n, block.size()));
    // A send that returns false ends the body at once instead of looping through the remainder.
    if (!c.send(std::string_view(block).substr(0, k))) return;
    n -= k;
  }
}

// Answers each request by its target alone and keeps no state between requests, so a redirect
// chain is simply a series of targets. The last argument of send_head is the announced length; the
// misbehaving routes work by announcing one thing and sending another, or by pausing.
void route(const HttpRequest& r, HttpConnection& c) {
  const std::string& t = r.target;
  auto html = [&](const std::string& body, const char* type = "text/html; charset=utf-8") {
    c.send_head(200, "OK", {std::string("Content-Type: ") + type}, body.size());
    c.send(body);
  };
  auto redirect = [&](int code, const std::string& to) {
    c.send_head(code, code == 301 ? "Moved Permanently" : "Found", {"Location: " + to}, 0);
  };
  if (t == "/page") return html(kPage);
  if (t == "/r301") return redirect(301, "/r302");
  if (t == "/r302") return redirect(302, "/page");
  if (t.starts_with("/chain/")) {
    // The number is how many redirects are still to come: `/chain/5` takes five hops to reach
    // `/chain/0`, which serves the page. Five are accepted and six are refused by the tests below.
    int n = std::stoi(t.substr(7));
    return n == 0 ? html(kPage) : redirect(302, "/chain/" + std::to_string(n - 1));
  }
  if (t == "/typed-redirect")  // the redirect's own type must not leak into the page's
    return (void)c.send_head(302, "Found", {"Location: /no-type", "Content-Type: text/plain"}, 0);
  if (t == "/to-ftp") return redirect(302, "ftp://127.0.0.1/file");
  if (t == "/404") {
    std::string body = "<html><h1>missing</h1></html>";
    c.send_head(404, "Not Found", {"Content-Type: text/html"}, body.size());
    c.send(body);
    return;
  }
  if (t == "/599") return (void)c.send_head(599, "Whatever", {}, 0);
  // The bytes are not valid UTF-8, and the expected page shows them read as UTF-8 despite the
  // charset label. C4 lacks its continuation byte, E3 BA is a cut-off three-byte sequence, and C3
  // is followed by a space, so four bytes become three replacement characters.
  if (t == "/gbk") return html("<p>\xC4\xE3\xBA\xC3 ok</p>", "text/html; charset=gbk");
  if (t == "/no-type") {
    c.send_head(200, "OK", {}, 4);
    c.send("bare");
    return;
  }
  if (t == "/bad-type") return html("x", "text/html; charset=\xE9");
  if (t == "/params") return html("x", "text/html;  charset=ISO-8859-1");
  if (t.starts_with("/size/")) {
    uint64_t n = std::stoull(t.substr(6));
    c.send_head(200, "OK", {"Content-Type: text/plain"}, n);
    return send_body(c, n);
  }
  if (t.starts_with("/unsized/")) {  // no Content-Length: ends when the connection closes
    c.send_head(200, "OK", {"Content-Type: text/plain"}, std::nullopt);
    return send_body(c, std::stoull(t.substr(9)));
  }
  if (t == "/gzip" || t == "/br" || t == "/gzip-over") {
    // The oversized page is 10,485,760 + 1,024 = 10,486,784 bytes of one letter. It shrinks to far
    // below the limit on the wire, so only a count taken after decoding can refuse it.
    std::string plain = t == "/gzip-over" ? std::string(kLimit + 1024, 'z') : kPage;
    std::string coded = t == "/br" ? brotli(plain) : gzip(plain);
    c.send_head(200, "OK",
                {"Content-Type: text/html", std::string("Content-Encoding: ") + (t == "/br" ? "br" : "gzip")},
                coded.size());
    c.send(coded);
    return;
  }
  if (t == "/short") {  // announces more than it sends, then hangs up
    c.send_head(200, "OK", {"Content-Type: text/html"}, kLimit);
    c.send("short");
    return;
  }
  // Not even a status line is sent before the pause, so the client is still waiting for headers
  // when its time runs out.
  if (t == "/stall-head") return (void)c.pause(60000);
  if (t == "/stall-body") {
    // Announcing 1000 bytes and sending six leaves the client inside the body, the other phase in
    // which a timeout can strike.
    c.send_head(200, "OK", {"Content-Type: text/html"}, 1000);
    c.send("<html>");
    c.pause(60000);
    return;
  }
  if (t == "/slow-ok") {
    c.pause(1500);
    return html(kPage);
  }
  c.send_head(404, "Not Found", {}, 0);
}

// GoogleTest builds a new fixture for each test, so every test has its own server. The header test
// relies on this when it expects exactly one recorded request.
struct Fetch : ::testing::Test {
  HttpServer server{route};
  Options options{"https://veskora.test"};
};

TEST_F(Fetch, ReturnsThePageWithItsFinalAddressAndType) {
  struct Case {
    const char* path;
    const char* final_path;
    const char* type;
    std::string html;
  } cases[] = {
      {"/page", "/page", "text/html; charset=utf-8", kPage},
      {"/r301", "/page", "text/html; charset=utf-8", kPage},  // 301 → 302 → 200
      {"/chain/5", "/chain/0", "text/html; charset=utf-8", kPage},
      {"/gbk", "/gbk", "text/html; charset=gbk", "<p>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD ok</p>"},
      {"/no-type", "/no-type", "text/html", "bare"},
      {"/typed-redirect", "/no-type", "text/html", "bare"},
      {"/bad-type", "/bad-type", "text/html", "x"},
      {"/params", "/params", "text/html;  charset=ISO-8859-1", "x"},
      {"/gzip", "/gzip", "text/html", kPage},
      {"/br", "/br", "text/html", kPage},
  };
  for (const auto& c : cases) {
    auto got = collect_url(server.url(c.path), options);
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.error();
    // The final address is that of the last response, so `/r301` must report `/page` after two
    // hops.
    EXPECT_EQ(got->final_url, server.url(c.final_path)) << c.path;
    EXPECT_EQ(got->content_type, c.type) << c.path;
    EXPECT_EQ(got->html, c.html) << c.path;
  }
}

TEST_F(Fetch, SendsTheFixedRequestHeaders) {
  ASSERT_TRUE(collect_url(server.url("/page"), options).ok());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].headers["user-agent"], "VeskoraBot/1.0 (+https://veskora.test)");
  EXPECT_EQ(requests[0].headers["accept"], "text/html,application/xhtml+xml");
  // The codings are searched for, not compared as a whole, so their order and any extra ones do
  // not matter. Both are needed because the `/gzip` and `/br` pages have to come back decoded.
  EXPECT_NE(requests[0].headers["accept-encoding"].find("gzip"), std::string::npos);
  EXPECT_NE(requests[0].headers["accept-encoding"].find("br"), std::string::npos);
  EXPECT_EQ(requests[0].headers.count("cookie"), 0u);
}

// The prefix tells which phase failed: one for trouble before the body, such as too many
// redirects, a redirect to ftp or a refused connection, and another for a body that breaks off.
// Rows marked exact have no client text after them.
TEST_F(Fetch, FailsWithTheFixedTexts) {
  struct Case {
    std::string url;
    std::string error_prefix;
    bool exact;
  } cases[] = {
      {server.url("/chain/6"), "请求失败: ", false},
      {server.url("/to-ftp"), "请求失败: ", false},
      {server.url("/short"), "读取响应失败: ", false},
      {server.url("/404"), "HTTP 404 Not Found", true},
      {server.url("/599"), "HTTP 599 ", true},
      {"ftp://127.0.0.1/", "仅支持 http/https，收到: ftp", true},
      {"127.0.0.1/page", "URL 解析失败: ", false},
      {"http://127.0.0.1:1/", "请求失败: ", false},  // nothing listens there
  };
  for (const auto& c : cases) {
    auto got = collect_url(c.url, options);
    ASSERT_FALSE(got.ok()) << c.url;
    if (c.exact) {
      EXPECT_EQ(got.error(), c.error_prefix) << c.url;
    } else {
      EXPECT_EQ(got.error().substr(0, c.error_prefix.size()), c.error_prefix) << c.url << " → " << got.error();
      EXPECT_GT(got.error().size(), c.error_prefix.size()) << "the client's own text follows";
    }
  }
  EXPECT_NE(collect_url(server.url("/chain/6"), options).error().find("redirect"), std::string::npos);
}

// The `/unsized/` and `/gzip-over` rows report a length that no header states, so it has to come
// from counting the body to its end and not from stopping at the limit.
TEST_F(Fetch, AcceptsExactlyTheLimitAndReportsTheRealLengthPastIt) {
  struct Case {
    std::string path;
    const char* error;  // null: accepted
  } cases[] = {
      {"/size/10485760", nullptr},
      {"/size/10485761", "响应体超过 10 MB 限制（实际 10485761 bytes）"},
      {"/unsized/10485761", "响应体超过 10 MB 限制（实际 10485761 bytes）"},
      {"/gzip-over", "响应体超过 10 MB 限制（实际 10486784 bytes）"},  // the decoded length counts
  };
  for (const auto& c : cases) {
    auto got = collect_url(server.url(c.path), options);
    if (!c.error) {
      ASSERT_TRUE(got.ok()) << c.path << ": " << got.error();
      EXPECT_EQ(got->html.size(), kLimit);
    } else {
      ASSERT_FALSE(got.ok()) << c.path;
      EXPECT_EQ(got.error(), c.error) << c.path;
    }
  }
}

// On Linux ru_maxrss is in KiB and is a high-water mark that never falls, so a difference of two
// readings shows growth past the earlier peak, not current use.
long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(Fetch, DoesNotHoldAHugeBodyInMemory) {
  const uint64_t huge = 120ull * 1024 * 1024;
  long before = peak_rss_kib();
  auto got = collect_url(server.url("/size/" + std::to_string(huge)), options);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "响应体超过 10 MB 限制（实际 " + std::to_string(huge) + " bytes）");
  // Holding the body would raise the peak by 120 MiB; the first 10 MiB are
  // all it may ever keep.
  EXPECT_LT(peak_rss_kib() - before, 40 * 1024);
}

TEST_F(Fetch, TimeLimitCoversHeadersAndBody) {
  // A copy, so that `options` keeps the default limit for the `/slow-ok` request at the end, whose
  // 1.5 s pause would not fit into 700 ms.
  Options quick = options;
  quick.total_timeout_ms = 700;
  struct Case {
    const char* path;
    const char* error_prefix;
  } cases[] = {
      {"/stall-head", "请求失败: "},
      {"/stall-body", "读取响应失败: "},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto got = collect_url(server.url(c.path), quick);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got.ok()) << c.path;
    EXPECT_EQ(got.error().substr(0, std::string(c.error_prefix).size()), c.error_prefix) << got.error();
    // Five seconds is well above the 700 ms limit and well below the 60 s pause, so passing shows
    // that the client gave up by itself.
    EXPECT_LT(took, std::chrono::seconds(5)) << c.path;
  }
  // A slow server inside the limit is fine.
  auto slow = collect_url(server.url("/slow-ok"), options);
  ASSERT_TRUE(slow.ok()) << slow.error();
}

TEST_F(Fetch, DefaultTimeLimitIsFifteenSeconds) {
  auto start = std::chrono::steady_clock::now();
  // Only the site is given, which leaves the time limit at its default. This test therefore really
  // waits about fifteen seconds.
  auto got = collect_url(server.url("/stall-body"), Options{"https://veskora.test"});
  auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().substr(0, std::string("读取响应失败: ").size()), "读取响应失败: ");
  // Slightly under 15 to tolerate timer rounding.
  EXPECT_GE(took, 14.9);
  EXPECT_LT(took, 25.0);  // far below the server's 60 s stall, with room for a loaded machine
}

}  // namespace
