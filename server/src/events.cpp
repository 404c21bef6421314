// The usage-event collector: small JSON objects, checked and stored as sent.
#include <nlohmann/json.hpp>

#include "app.h"
#include "clock.h"
#include "snapshot_body.h"
#include "veskora/text.h"

namespace veskora::server {

// Answers 204 without a body once the event is stored; a failed check throws HttpError before
// anything is stored.
Response App::event_post(const Request& req) {
  using nlohmann::json;
  // Parameters are cut off: "Text/Plain; charset=utf-8" ends up as "text/plain" after the loop
  // below.
  std::string type(text::trim_ascii_space(req.header("content-type").substr(0, req.header("content-type").find(';'))));
  for (auto& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (type != "text/plain" && type != "application/json")
    throw HttpError{415, "events are sent as text/plain or application/json"};
  // Counted before parsing, so malformed bodies use up the limit too.
  if (!event_limit_.allow(req.client)) throw HttpError{429, "rate limit exceeded"};
  if (!is_valid_json(req.body)) throw HttpError{400, "malformed JSON body"};
  // Told not to throw: a failed parse gives a discarded value, which the is_object() check turns
  // down.
  json ev = json::parse(req.body, nullptr, false);
  if (!ev.is_object()) throw HttpError{400, "event must be a JSON object"};
  auto t = ev.find("event_type");
  // The size counts bytes: 64 passes, 65 does not.
  if (t == ev.end() || !t->is_string() || t->get<std::string>().empty() || t->get<std::string>().size() > 64)
    throw HttpError{400, "event_type must be a non-empty string"};
  // Absent and null are both accepted.
  for (const char* key : {"user_id", "anonymous_id", "session_id", "site", "referrer"}) {
    auto it = ev.find(key);
    if (it != ev.end() && !it->is_null() && !it->is_string())
      throw HttpError{400, std::string(key) + " must be a string"};
  }
  auto md = ev.find("metadata");
  if (md != ev.end() && !md->is_null() && !md->is_object()) throw HttpError{400, "metadata must be an object"};
  storage_->add_event(req.body, now_ms());
  Response r;
  r.status = 204;
  return r;
}

}  // namespace veskora::server
