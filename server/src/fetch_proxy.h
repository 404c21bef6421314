#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http_message.h"

namespace veskora::server {

struct FetchLimits {
  long total_ms = 15000;
  long connect_ms = 5000;
  int max_redirects = 5;
  std::size_t max_body = 10u * 1024 * 1024;
  std::vector<std::uint16_t> loopback_ports;  // tests only
  std::string user_agent = "VeskoraBot/1.0 (+https://veskora.app)";
};

// Fetches a page for a browser that cannot fetch it itself. Every address
// the client would connect to, on every redirect hop, is checked before the
// connection is made. Answers the page text with X-Final-Url and the page's
// Content-Type, or a JSON {"message": …} with an error status.
Response fetch_page(const std::string& url, const FetchLimits& limits);

}  // namespace veskora::server
