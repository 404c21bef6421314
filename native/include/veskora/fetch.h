#pragma once
// Fetching one web page for the capture pipeline: http/https only, fixed
// limits, the body decoded as UTF-8. No state outlives a call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "veskora/expected.h"

namespace veskora::fetch {

struct PageContent {
  std::string html;          // the body as UTF-8, invalid sequences replaced by U+FFFD
  std::string final_url;     // after redirects, normalised
  std::string content_type;  // as sent; "text/html" when missing or not printable ASCII
};

struct Options {
  std::string site_url;  // the product site, named in the user agent
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 15000;
  long max_redirects = 5;
  uint64_t body_limit = 10 * 1024 * 1024;  // a body of exactly this size is accepted
};

constexpr std::string_view kAccept = "text/html,application/xhtml+xml";

std::string user_agent(std::string_view site_url);

// "Not Found" for 404; empty for a code without a standard phrase.
std::string_view reason_phrase(long code);

// "HTTP 404 Not Found"; "HTTP 599 " for a code without a phrase.
std::string status_text(long code);

// Parses an absolute URL and accepts only http and https (in any case).
// Answers the normalised URL, or the fixed "URL 解析失败: " / "仅支持
// http/https，收到: " texts.
Expected<std::string> parse_url(std::string_view input);

// The header value when it is all visible ASCII or tab, else "text/html".
std::string content_type_or_default(const std::optional<std::string>& header_value);

// Keeps the body up to `limit` bytes; past it, drops what it held and only
// counts, so an oversized response costs no memory but its length is known.
class BodySink {
 public:
  explicit BodySink(uint64_t limit) : limit_(limit) {}
  // Room for a body of the announced length, when within the limit; only a
  // hint, so a wrong Content-Length costs nothing but address space.
  void expect(uint64_t announced) {
    if (announced > 0 && announced <= limit_ && body_.empty()) body_.reserve(static_cast<std::size_t>(announced));
  }
  void append(const char* data, std::size_t size);
  uint64_t length() const { return length_; }
  bool over_limit() const { return length_ > limit_; }
  std::size_t retained() const { return body_.capacity(); }
  std::string take() { return std::move(body_); }

 private:
  uint64_t limit_;
  uint64_t length_ = 0;
  std::string body_;
};

Expected<PageContent> collect_url(std::string_view url, const Options& options);

}  // namespace veskora::fetch
