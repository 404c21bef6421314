/*
 * Fetches a web page and returns its final address, content type and text. The address is
 * normalised first, then libcurl drives a header and a body callback that both write into one
 * Transfer living on the caller's stack. The header callback follows the responses of a redirect
 * chain and stops at an error status, while the body callback fills a sink with a size limit. The
 * outcome is judged only after the transfer ends.
 */
#include <cstring>
#include <memory>

#include "veskora/curl_easy.h"
#include "veskora/fetch.h"
#include "veskora/text.h"

namespace veskora::fetch {
namespace {

// Only `s` is lowered, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// What one transfer learns as it goes. Redirect responses pass through the
// header callback too; each status line starts a new response.
struct Transfer {
  // Must be set before the transfer starts, as both callbacks query it.
  CURL* curl = nullptr;
  BodySink body;
  long status = 0;
  std::optional<std::string> content_type;
  bool final_headers = false;   // a 2xx response's headers are complete
  bool refused_status = false;  // stopped at a final non-2xx response

  explicit Transfer(uint64_t limit) : body(limit) {}
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // Forgets what the previous response said, so the type of a redirect's own body is not taken
    // for the page's.
    t->content_type.reset();
    t->final_headers = false;
  } else if (starts_with_nocase(line, "content-type:")) {
    // The first such header of a response wins. 13 is the length of "content-type:".
    if (!t->content_type) t->content_type = std::string(text::trim_ascii_space(line.substr(13)));
  } else if (line == "\r\n" || line == "\n") {
    // A blank line ends the headers of one response. Codes 1xx and 3xx match neither range below,
    // so the transfer goes on to the next response.
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    t->status = code;
    if (code >= 200 && code <= 299) {
      t->final_headers = true;
    } else if (code >= 400) {
      // Final: no redirect follows a 4xx or 5xx. Stop before its body.
      t->refused_status = true;
      // Taking fewer bytes than offered makes libcurl abort the transfer with an error;
      // refused_status tells collect_url that this was deliberate.
      return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Before the first bytes are stored, the sink hears the announced length. libcurl answers -1
  // when the server gave none.
  if (t->body.length() == 0) {
    curl_off_t announced = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) t->body.expect(static_cast<uint64_t>(announced));
  }
  t->body.append(data, size * count);
  // Claims the whole chunk even when the sink has dropped it, so the transfer runs on and the
  // length in the error message covers all that arrived.
  return size * count;
}

}  // namespace

Expected<PageContent> collect_url(std::string_view input, const Options& options) {
  using Result = Expected<PageContent>;
  auto url = parse_url(input);
  if (!url) return Result::failure(url.error());

  Transfer t(options.body_limit);
  auto handle = curl::make_handle({.url = *url,
                                   .headers = {"Accept: " + std::string(kAccept)},
                                   .user_agent = user_agent(options.site_url),
                                   .connect_timeout_ms = options.connect_timeout_ms,
                                   .total_timeout_ms = options.total_timeout_ms,
                                   .follow_redirects = true,
                                   .max_redirects = options.max_redirects,
                                   .decode_content = true});
  if (!handle) return Result::failure("HTTP client 初始化失败: " + handle.error());
  CURL* c = (*handle)->easy.get();
  const char* error_buffer = (*handle)->error_buffer;
  t.curl = c;
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  if (rc != CURLE_OK) return Result::failure("HTTP client 初始化失败: " + curl::error_text(rc, error_buffer));

  rc = curl_easy_perform(c);
  // Comes before the rc check: the abort in on_header makes rc an error too, and the status says
  // more.
  if (t.refused_status) return Result::failure(status_text(t.status));
  if (rc != CURLE_OK) {
    std::string why = curl::error_text(rc, error_buffer);
    // A failure after complete 2xx headers is worded as one of reading the response, an earlier
    // one as one of the request.
    return Result::failure((t.final_headers ? "读取响应失败: " : "请求失败: ") + why);
  }
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  // Catches final responses that on_header let pass, such as a 304 or a redirect without a
  // Location.
  if (code < 200 || code > 299) return Result::failure(status_text(code));

  if (t.body.over_limit())
    return Result::failure("响应体超过 10 MB 限制（实际 " + std::to_string(t.body.length()) + " bytes）");

  PageContent page;
  char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  // The address after redirects goes through the same rules as the input. If it does not pass
  // them, libcurl's own spelling is kept.
  auto final_url = parse_url(effective ? effective : url->c_str());
  page.final_url = final_url ? *final_url : (effective ? effective : *url);
  page.content_type = content_type_or_default(t.content_type);
  // The bytes are read as UTF-8 whatever charset the content type names; invalid parts become
  // U+FFFD.
  page.html = text::utf8_lossy(t.body.take());
  return page;
}

}  // namespace veskora::fetch
