// The page-fetch proxy. Redirects are followed here, hop by hop, and the
// connection itself goes through a socket callback that sees the address
// curl is about to connect to: whatever the spelling of the host (decimal,
// hex, short forms, names that resolve inward, IPv4-mapped IPv6), the
// address actually used is the one checked.
#include "fetch_proxy.h"

#include <sys/socket.h>

#include <chrono>
#include <memory>

#include "address_policy.h"
#include "veskora/curl_easy.h"
#include "veskora/fetch.h"

namespace veskora::server {
namespace {

struct HopContext {
  const FetchLimits* limits;
  std::string refused;  // the address a connection was refused to
  std::string body;
  bool too_big = false;
};

curl_socket_t open_socket(void* clientp, curlsocktype purpose, curl_sockaddr* a) {
  auto* ctx = static_cast<HopContext*>(clientp);
  const sockaddr* sa = &a->addr;
  bool allowed = purpose == CURLSOCKTYPE_IPCXN && public_address(sa);
  if (!allowed && is_loopback(sa)) {
    for (auto p : ctx->limits->loopback_ports)
      if (p == port_of(sa)) allowed = true;
  }
  if (!allowed) {
    ctx->refused = address_text(sa);
    return CURL_SOCKET_BAD;
  }
  return ::socket(a->family, a->socktype, a->protocol);
}

size_t on_body(char* data, size_t size, size_t n, void* userp) {
  auto* ctx = static_cast<HopContext*>(userp);
  size_t len = size * n;
  if (ctx->body.size() + len > ctx->limits->max_body) {
    ctx->too_big = true;
    return 0;  // aborts the transfer
  }
  ctx->body.append(data, len);
  return len;
}

// The app's page fetch reads its error from "message".
Response failure(int status, const std::string& message) { return error_response(status, message, ErrorKey::message); }

// Normalises url with the host's own rules and texts; on failure fills the error response.
bool check_url(const std::string& url, std::string& normalized, Response& error) {
  auto parsed = fetch::parse_url(url);
  if (!parsed) {
    error = failure(400, parsed.error());
    return false;
  }
  normalized = std::move(*parsed);
  return true;
}

}  // namespace

Response fetch_page(const std::string& requested, const FetchLimits& limits) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.total_ms);
  std::string url;
  Response error;
  if (!check_url(requested, url, error)) return error;

  for (int hop = 0;; ++hop) {
    long remaining = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (remaining <= 0) return failure(504, "请求失败: 超时");

    HopContext ctx{&limits, {}, {}, false};
    // Redirects are followed here, one checked hop at a time; never through a
    // proxy from the environment either: the real peer is what is checked.
    auto handle = curl::make_handle({.url = url,
                                     .headers = {"Accept: text/html,application/xhtml+xml"},
                                     .user_agent = limits.user_agent,
                                     .connect_timeout_ms = std::min(limits.connect_ms, remaining),
                                     .total_timeout_ms = remaining,
                                     .decode_content = true,
                                     .bypass_proxy = true,
                                     .max_file_size = static_cast<curl_off_t>(limits.max_body)});
    if (!handle) return failure(502, "请求失败: " + handle.error());
    CURL* h = (*handle)->easy.get();
    const char* errbuf = (*handle)->error_buffer;
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &ctx);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ctx);

    CURLcode rc = curl_easy_perform(h);
    if (!ctx.refused.empty()) return failure(403, "请求失败: 不允许访问内部网络地址 " + ctx.refused);
    if (ctx.too_big || rc == CURLE_FILESIZE_EXCEEDED)
      return failure(502, "响应体超过 10 MB 限制（实际 超过 " + std::to_string(limits.max_body) + " bytes）");
    if (rc == CURLE_OPERATION_TIMEDOUT) return failure(504, std::string("请求失败: ") + (*errbuf ? errbuf : "超时"));
    if (rc != CURLE_OK) return failure(502, std::string("请求失败: ") + (*errbuf ? errbuf : curl_easy_strerror(rc)));

    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
      char* next = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      if (next && *next) {
        if (hop >= limits.max_redirects)
          return failure(502, "请求失败: 重定向次数超过 " + std::to_string(limits.max_redirects) + " 次");
        std::string target = next;
        if (!check_url(target, url, error)) return error;
        continue;
      }
    }
    if (code < 200 || code > 299) return failure(502, fetch::status_text(code));

    char* ctype = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ctype);
    std::string content_type = fetch::content_type_or_default(ctype ? std::optional<std::string>(ctype) : std::nullopt);

    Response r;
    r.status = 200;
    r.body = std::move(ctx.body);
    r.set("Content-Type", content_type);
    r.set("X-Final-Url", url);
    // The page is someone else's markup served from our origin: it must
    // never run there, only be read by the app's fetch().
    r.set("Content-Security-Policy", "sandbox; default-src 'none'");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Cache-Control", "no-store");
    return r;
  }
}

}  // namespace veskora::server
