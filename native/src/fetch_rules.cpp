// The pure parts of page fetch: URL rules, status texts, header and body rules.
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "veskora/fetch.h"

namespace veskora::fetch {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Owns a string handed out by curl_url_get, which has to be freed with curl_free. It stays null
// when the call fails, which curl_free accepts. Use it in place: a copy would free the same
// pointer again.
struct CurlString {
  char* p = nullptr;
  ~CurlString() { curl_free(p); }
};

// Plain ASCII ranges keep these tests independent of the locale and defined for negative char
// values.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Shared wording for malformed addresses; a well-formed address with another scheme gets its own
// message in parse_url.
Expected<std::string> parse_failure(std::string_view why) {
  return Expected<std::string>::failure("URL 解析失败: " + std::string(why));
}

#ifdef CURLU_PUNYCODE
// Drops a port that is the scheme's default, such as 443 for https, and, where libcurl offers it,
// writes international host names in punycode.
constexpr unsigned kGetFlags = CURLU_NO_DEFAULT_PORT | CURLU_PUNYCODE;
#else
constexpr unsigned kGetFlags = CURLU_NO_DEFAULT_PORT;
#endif

}  // namespace

std::string user_agent(std::string_view site_url) { return "VeskoraBot/1.0 (+" + std::string(site_url) + ")"; }

// An unlisted code gives an empty phrase and no failure, so status_text still shows the number.
// The views point at string literals and stay valid.
std::string_view reason_phrase(long code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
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

std::string status_text(long code) { return "HTTP " + std::to_string(code) + " " + std::string(reason_phrase(code)); }

Expected<std::string> parse_url(std::string_view input) {
  // As a browser reads an address: outer control characters and spaces go,
  // tabs and line breaks inside are ignored.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string s;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  // Below this point the address travels as a C string: a NUL would cut it
  // short and another address would be fetched.
  if (s.find('\0') != std::string::npos) return parse_failure("the address contains a NUL character");

  std::size_t colon = 0;
  // No scheme is guessed: "host/a" stops at the slash and is refused as relative, while
  // "host:8080/a" is read as having the scheme "host" and fails the http/https test.
  if (s.empty() || !is_alpha(s[0])) return parse_failure("relative URL without a base");
  while (colon < s.size() && is_scheme_char(s[colon])) ++colon;
  if (colon == s.size() || s[colon] != ':') return parse_failure("relative URL without a base");
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) scheme += lower(s[i]);
  if (scheme != "http" && scheme != "https")
    return Expected<std::string>::failure("仅支持 http/https，收到: " + scheme);

  // Any run of slashes or backslashes may introduce the host, and a
  // backslash before the query counts as a slash.
  std::string rest = s.substr(colon + 1);
  std::size_t start = rest.find_first_not_of("/\\");
  rest = start == std::string::npos ? "" : rest.substr(start);
  // Without '?' or '#' the search gives npos, which min turns into the full length. "h\b?c\d"
  // becomes "h/b?c\d": query and fragment keep their backslashes.
  std::size_t end = std::min(rest.find_first_of("?#"), rest.size());
  std::replace(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');

  Url url(curl_url());
  if (!url) return parse_failure("out of memory");
  std::string full = scheme + "://" + rest;
  // The flag has characters such as spaces percent-encoded, where libcurl would otherwise refuse
  // the address.
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, full.c_str(), CURLU_URLENCODE))
    return parse_failure(curl_url_strerror(rc));
  CurlString host;
  if (CURLUcode rc = curl_url_get(url.get(), CURLUPART_HOST, &host.p, 0)) return parse_failure(curl_url_strerror(rc));
  // Host names ignore case but libcurl keeps it as typed, so the lowered host is stored back
  // before the address is rebuilt. Path and query are case-sensitive and stay as they are.
  std::string host_lower(host.p);
  std::transform(host_lower.begin(), host_lower.end(), host_lower.begin(), lower);
  curl_url_set(url.get(), CURLUPART_HOST, host_lower.c_str(), 0);
  CurlString out;
  if (CURLUcode rc = curl_url_get(url.get(), CURLUPART_URL, &out.p, kGetFlags))
    return parse_failure(curl_url_strerror(rc));
  return std::string(out.p);
}

// A missing value, or one with a byte that is neither a tab nor printable ASCII, is replaced whole
// by "text/html". The unsigned loop variable makes bytes from 0x80 up fail the upper bound instead
// of turning negative. An empty value is returned as it is.
std::string content_type_or_default(const std::optional<std::string>& value) {
  if (!value) return "text/html";
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return "text/html";
  return *value;
}

// length_ counts every byte offered, stored or not, and exactly limit_ bytes are still accepted.
// With a limit of 10, chunks of 6 and 5 bring it to 11 and empty the body; a further 2 make it 13
// and store nothing. As length_ only grows here, storing does not resume after the limit is
// passed.
void BodySink::append(const char* data, std::size_t size) {
  length_ += size;
  if (length_ > limit_) {
    // Over the limit the call fails anyway; holding the bytes would only let
    // a hostile server fill memory until the time limit.
    if (body_.capacity()) std::string().swap(body_);
    return;
  }
  body_.append(data, size);
}

}  // namespace veskora::fetch
