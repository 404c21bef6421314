/*
 * Checks the fetch helpers that can be tried without a server: URL parsing, status text, the
 * content type fallback, the size-capped body buffer and the user agent string. The table tests
 * walk rows of input and expected output, and where a result can fail they test `ok()` before
 * reading the value or the error. Expected error texts are compared as bytes, so the helpers'
 * wording is part of what is tested.
 */
#include <gtest/gtest.h>

#include "veskora/fetch.h"

namespace {

using namespace veskora::fetch;

// Scheme and host are lowered while the path keeps its case, and a port goes only when it is the
// scheme's default: `:80` on http is dropped, `:8080` stays. Outer blanks are trimmed, a tab
// inside the host is removed, and backslashes count as slashes.
TEST(FetchUrl, AcceptsHttpAndHttpsInAnyCaseAndNormalises) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://example.com", "http://example.com/"},
      {"HTTPS://Example.COM/Path?q=1#frag", "https://example.com/Path?q=1#frag"},
      {"http://example.com:80/a", "http://example.com/a"},
      {"https://example.com:443/", "https://example.com/"},
      {"http://example.com:8080/a b", "http://example.com:8080/a%20b"},
      {"  http://example.com/x \n", "http://example.com/x"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"http:example.com", "http://example.com/"},
      {"http://exa\tmple.com/", "http://example.com/"},
  };
  for (const auto& c : cases) {
    auto got = parse_url(c.in);
    ASSERT_TRUE(got.ok()) << c.in << ": " << got.error();
    EXPECT_EQ(*got, c.out) << c.in;
  }
}

TEST(FetchUrl, RefusesOtherSchemesAndNonUrls) {
  using namespace std::string_literals;
  struct Case {
    // Held as std::string, because a plain char pointer would lose everything after an embedded
    // NUL before parse_url saw it.
    std::string in;
    const char* error_prefix;
  } cases[] = {
      // Cut at the NUL, these would fetch a different address.
      {"http://example.com/\0@other.test/"s, "URL 解析失败: "},
      {"https://good.test\0.other.test/"s, "URL 解析失败: "},
      {"http://example.com/?q=\0x"s, "URL 解析失败: "},
      {"ftp://example.com/file", "仅支持 http/https，收到: ftp"},
      {"FILE:///etc/passwd", "仅支持 http/https，收到: file"},
      {"data:text/html,hi", "仅支持 http/https，收到: data"},
      {"javascript:alert(1)", "仅支持 http/https，收到: javascript"},
      {"localhost:8080", "仅支持 http/https，收到: localhost"},  // a scheme, as a browser reads it
      {"example.com/path", "URL 解析失败: "},
      {"127.0.0.1:8080/x", "URL 解析失败: "},
      {"", "URL 解析失败: "},
      {"http://", "URL 解析失败: "},
      {"http://exa mple.com/", "URL 解析失败: "},
  };
  for (const auto& c : cases) {
    auto got = parse_url(c.in);
    ASSERT_FALSE(got.ok()) << c.in;
    // The length is in bytes of UTF-8, and substr shortens itself if the error is smaller, so a
    // short error fails the comparison instead of throwing.
    EXPECT_EQ(got.error().substr(0, std::string(c.error_prefix).size()), c.error_prefix)
        << c.in << " → " << got.error();
  }
  // The parser's own reason follows the prefix.
  EXPECT_GT(parse_url("example.com/path").error().size(), std::string("URL 解析失败: ").size());
}

TEST(FetchStatus, TextCarriesTheStandardReasonPhrase) {
  struct Case {
    long code;
    const char* text;
  } cases[] = {
      {404, "HTTP 404 Not Found"},         {500, "HTTP 500 Internal Server Error"},
      {301, "HTTP 301 Moved Permanently"}, {418, "HTTP 418 I'm a teapot"},
      {429, "HTTP 429 Too Many Requests"}, {599, "HTTP 599 "},
      {100, "HTTP 100 Continue"},          {451, "HTTP 451 Unavailable For Legal Reasons"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.code), c.text);
}

TEST(FetchContentType, KeptAsSentUnlessMissingOrNotPrintable) {
  struct Case {
    // Missing and empty differ: nullopt gets the default, while an empty header stays empty. One
    // unprintable byte replaces the whole value, but a tab is accepted.
    std::optional<std::string> in;
    const char* out;
  } cases[] = {
      {std::nullopt, "text/html"},
      {"text/html; charset=GBK", "text/html; charset=GBK"},
      {"application/xhtml+xml", "application/xhtml+xml"},
      {"text/plain;\tcharset=utf-8", "text/plain;\tcharset=utf-8"},
      {"text/html; charset=\xE9", "text/html"},
      {std::string("text/\x01html"), "text/html"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_or_default(c.in), c.out);
}

// Ten bytes fill the limit without passing it; the eleventh trips it and the bytes already held
// are released too.
TEST(FetchBody, StopsKeepingBytesPastTheLimitButKeepsCounting) {
  BodySink sink(10);
  sink.append("0123456789", 10);
  EXPECT_FALSE(sink.over_limit());
  sink.append("x", 1);
  EXPECT_TRUE(sink.over_limit());
  // An empty string may have a built-in capacity above zero, so the test compares with that and
  // not with 0.
  EXPECT_EQ(sink.retained(), std::string().capacity());  // nothing beyond the empty string
  std::string mega(1 << 20, 'y');
  for (int i = 0; i < 50; ++i) sink.append(mega.data(), mega.size());
  // 11 + 50 × 1,048,576 = 52,428,811 bytes counted, though none are kept.
  EXPECT_EQ(sink.length(), 11u + 50u * (1u << 20));
  EXPECT_EQ(sink.retained(), std::string().capacity());  // nothing beyond the empty string

  BodySink exact(4);
  exact.append("ab", 2);
  exact.append("cd", 2);
  EXPECT_FALSE(exact.over_limit());
  EXPECT_EQ(exact.take(), "abcd");
}

TEST(FetchUserAgent, NamesTheProductSite) {
  EXPECT_EQ(user_agent("https://veskora.example"), "VeskoraBot/1.0 (+https://veskora.example)");
}

}  // namespace
