// The page-fetch proxy. Redirects are followed here, hop by hop, and the
// connection itself goes through a socket callback that sees the address
// curl is about to connect to: whatever the spelling of the host (decimal,
// hex, short forms, names that resolve inward, IPv4-mapped IPv6), the
// address actually used is the one checked.
#include "fetch_proxy.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "address_policy.h"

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

const char* reason(long code) {
  switch (code) {
    case 300: return "Multiple Choices";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

Response failure(int status, const std::string& message) {
  return Response::json(status, nlohmann::json{{"message", message}}.dump());
}

struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
};
struct EasyHandle {
  CURL* h = curl_easy_init();
  ~EasyHandle() { curl_easy_cleanup(h); }
};
struct HeaderList {
  curl_slist* l = nullptr;
  ~HeaderList() { curl_slist_free_all(l); }
};

// Normalises url; on failure fills the error response.
bool check_url(const std::string& url, std::string& normalized, Response& error) {
  UrlHandle u;
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    error = failure(400, std::string("URL 解析失败: ") + curl_url_strerror(rc));
    return false;
  }
  char* scheme = nullptr;
  curl_url_get(u.h, CURLUPART_SCHEME, &scheme, 0);
  std::string s = scheme ? scheme : "";
  curl_free(scheme);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s != "http" && s != "https") {
    error = failure(400, "仅支持 http/https，收到: " + s);
    return false;
  }
  char* full = nullptr;
  if (curl_url_get(u.h, CURLUPART_URL, &full, 0) != CURLUE_OK || !full) {
    error = failure(400, "URL 解析失败: invalid URL");
    return false;
  }
  normalized = full;
  curl_free(full);
  if (normalized.find_first_of("\r\n") != std::string::npos) {
    error = failure(400, "URL 解析失败: invalid URL");
    return false;
  }
  return true;
}

}  // namespace

Response fetch_page(const std::string& requested, const FetchLimits& limits) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.total_ms);
  std::string url;
  Response error;
  if (!check_url(requested, url, error)) return error;

  for (int hop = 0;; ++hop) {
    long remaining = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (remaining <= 0) return failure(504, "请求失败: 超时");

    HopContext ctx{&limits, {}, {}, false};
    EasyHandle e;
    HeaderList headers;
    headers.l = curl_slist_append(headers.l, "Accept: text/html,application/xhtml+xml");
    char errbuf[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e.h, CURLOPT_PROXY, "");  // never via an environment proxy: we check the real peer
    curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, std::min(limits.connect_ms, remaining));
    curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, remaining);
    curl_easy_setopt(e.h, CURLOPT_USERAGENT, limits.user_agent.c_str());
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, headers.l);
    curl_easy_setopt(e.h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e.h, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(e.h, CURLOPT_OPENSOCKETDATA, &ctx);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));

    CURLcode rc = curl_easy_perform(e.h);
    if (!ctx.refused.empty())
      return failure(403, "请求失败: 不允许访问内部网络地址 " + ctx.refused);
    if (ctx.too_big || rc == CURLE_FILESIZE_EXCEEDED)
      return failure(502, "响应体超过 10 MB 限制（实际 超过 " + std::to_string(limits.max_body) + " bytes）");
    if (rc == CURLE_OPERATION_TIMEDOUT) return failure(504, std::string("请求失败: ") + (*errbuf ? errbuf : "超时"));
    if (rc != CURLE_OK)
      return failure(502, std::string("请求失败: ") + (*errbuf ? errbuf : curl_easy_strerror(rc)));

    long code = 0;
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &code);
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
      char* next = nullptr;
      curl_easy_getinfo(e.h, CURLINFO_REDIRECT_URL, &next);
      if (next && *next) {
        if (hop >= limits.max_redirects)
          return failure(502, "请求失败: 重定向次数超过 " + std::to_string(limits.max_redirects) + " 次");
        std::string target = next;
        if (!check_url(target, url, error)) return error;
        continue;
      }
    }
    if (code < 200 || code > 299) return failure(502, "HTTP " + std::to_string(code) + " " + reason(code));

    char* ctype = nullptr;
    curl_easy_getinfo(e.h, CURLINFO_CONTENT_TYPE, &ctype);
    std::string content_type = ctype ? ctype : "";
    bool printable = !content_type.empty();
    for (unsigned char c : content_type)
      if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) printable = false;
    if (!printable) content_type = "text/html";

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
