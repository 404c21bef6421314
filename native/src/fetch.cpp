#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "veskora/fetch.h"
#include "veskora/text.h"

namespace veskora::fetch {
namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
    v.remove_suffix(1);
  return v;
}

// What one transfer learns as it goes. Redirect responses pass through the
// header callback too; each status line starts a new response.
struct Transfer {
  CURL* curl = nullptr;
  BodySink body;
  long status = 0;
  std::optional<std::string> content_type;
  bool final_headers = false;  // a 2xx response's headers are complete
  bool refused_status = false;  // stopped at a final non-2xx response

  explicit Transfer(uint64_t limit) : body(limit) {}
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->content_type.reset();
    t->final_headers = false;
  } else if (starts_with_nocase(line, "content-type:")) {
    if (!t->content_type) t->content_type = std::string(trim_ows(line.substr(13)));
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    t->status = code;
    if (code >= 200 && code <= 299) {
      t->final_headers = true;
    } else if (code >= 400) {
      // Final: no redirect follows a 4xx or 5xx. Stop before its body.
      t->refused_status = true;
      return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->body.length() == 0) {
    curl_off_t announced = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) t->body.expect(static_cast<uint64_t>(announced));
  }
  t->body.append(data, size * count);
  return size * count;
}

std::string curl_error(CURLcode rc, const char* buffer) {
  std::string text = curl_easy_strerror(rc);
  if (buffer && *buffer) text += ": " + std::string(buffer);
  return text;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Expected<PageContent> collect_url(std::string_view input, const Options& options) {
  using Result = Expected<PageContent>;
  auto url = parse_url(input);
  if (!url) return Result::failure(url.error());

  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Result::failure("HTTP client 初始化失败: curl_easy_init failed");
  CURL* c = easy.get();
  Transfer t(options.body_limit);
  t.curl = c;
  char error_buffer[CURL_ERROR_SIZE] = "";
  std::string agent = user_agent(options.site_url);
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, ("Accept: " + std::string(kAccept)).c_str()));
  if (!headers) return Result::failure("HTTP client 初始化失败: out of memory");

  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_URL, url->c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  set(CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, options.max_redirects);
  // Neither the first request nor any redirect may leave http and https.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode; the limit applies after decoding
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  if (rc != CURLE_OK) return Result::failure("HTTP client 初始化失败: " + curl_error(rc, error_buffer));

  rc = curl_easy_perform(c);
  if (t.refused_status) return Result::failure(status_text(t.status));
  if (rc != CURLE_OK) {
    std::string why = curl_error(rc, error_buffer);
    return Result::failure((t.final_headers ? "读取响应失败: " : "请求失败: ") + why);
  }
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || code > 299) return Result::failure(status_text(code));

  if (t.body.over_limit())
    return Result::failure("响应体超过 10 MB 限制（实际 " + std::to_string(t.body.length()) + " bytes）");

  PageContent page;
  char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  auto final_url = parse_url(effective ? effective : url->c_str());
  page.final_url = final_url ? *final_url : (effective ? effective : *url);
  page.content_type = content_type_or_default(t.content_type);
  page.html = text::utf8_lossy(t.body.take());
  return page;
}

}  // namespace veskora::fetch
