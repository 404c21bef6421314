#pragma once
// Turns a parsed Beast request into the transport-free Request. Shared by the
// server and the request fuzz target, so both see the same conversion.
#include <boost/beast/http.hpp>
#include <cctype>

#include "http_message.h"

namespace veskora::server {

inline Request to_request(boost::beast::http::request<boost::beast::http::string_body>& msg, const std::string& peer) {
  Request req;
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  auto q = req.target.find('?');
  req.path = req.target.substr(0, q);
  req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  for (const auto& f : msg) {
    std::string name(f.name_string());
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    req.headers.emplace_back(std::move(name), std::string(f.value()));
  }
  req.body = std::move(msg.body());
  req.peer = peer;
  req.client = peer;
  return req;
}

}  // namespace veskora::server
