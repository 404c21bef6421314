/*
 * Reads single parameters out of a raw query string and builds the JSON error replies.
 */
#include "http_message.h"

#include <nlohmann/json.hpp>

#include "veskora/web_path.h"

namespace veskora::server {

// The first matching name decides: "a=1&a=2" gives "1" for a, and a malformed value there returns
// false without looking further.
bool query_param(std::string_view query, std::string_view name, std::string& out) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = part.find('=');
    std::string key;
    // A name that does not decode is skipped like a different one.
    if (!web::percent_decode(part.substr(0, eq), key, true) || key != name) continue;
    return web::percent_decode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), out, true);
  }
  return false;
}

Response error_response(int status, std::string_view text, ErrorKey key) {
  nlohmann::json body = {{key == ErrorKey::message ? "message" : "error", text}};
  // Texts may quote what a client sent; invalid UTF-8 must not stop the reply.
  return Response::json(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace veskora::server
