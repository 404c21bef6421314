#pragma once
// Transport-free request and response: handlers and middleware see only
// these, so they are tested and fuzzed without sockets.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veskora::server {

struct Request {
  std::string method;                                        // as sent, e.g. "GET"
  std::string target;                                        // raw request target
  std::string path;                                          // target without the query, not decoded
  std::string query;                                         // after '?', not decoded
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case
  std::string body;
  std::string peer;    // the connecting address
  std::string client;  // the address limits apply to (peer, or forwarded)

  std::string_view header(std::string_view lower_name) const {
    for (const auto& [k, v] : headers)
      if (k == lower_name) return v;
    return {};
  }
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string file;                           // when set, the body is this file's content, streamed
  std::shared_ptr<const std::string> shared;  // when set, the body, shared with a cache

  void set(std::string name, std::string value) {
    for (auto& [k, v] : headers)
      if (k == name) {
        v = std::move(value);
        return;
      }
    headers.emplace_back(std::move(name), std::move(value));
  }
  std::string_view get(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return {};
  }
  static Response json(int status, std::string body) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.set("Content-Type", "application/json; charset=utf-8");
    return r;
  }
};

// Splits "a=b&c=d" and percent-decodes; false when the name is absent or
// its value has a malformed escape.
bool query_param(std::string_view query, std::string_view name, std::string& out);

// Every error reply has this one shape: a JSON object with one text, under
// "error" (what the API clients read), or "message" for the page fetch,
// whose client reads the host's field name.
enum class ErrorKey { error, message };
Response error_response(int status, std::string_view text, ErrorKey key = ErrorKey::error);

}  // namespace veskora::server
