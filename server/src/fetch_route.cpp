// GET /fetch?url=: the page-fetch proxy's route; the fetching itself, with
// its address checks on every hop, is fetch_proxy.cpp.
#include "app.h"
#include "fetch_proxy.h"
#include "veskora/text.h"

namespace veskora::server {

Response App::fetch_get(const Request& req) {
  std::string raw;
  if (!query_param(req.query, "url", raw)) throw HttpError{400, "url is required"};
  std::string url(text::trim_ascii_space(raw));
  if (url.empty()) throw HttpError{400, "url is required"};
  if (!fetch_limit_.allow(req.client)) throw HttpError{429, "rate limit exceeded: too many fetches, try again later"};
  FetchLimits limits;
  limits.loopback_ports = config_.test_fetch_loopback_ports;
  return fetch_page(url, limits);
}

}  // namespace veskora::server
