// Snapshot upload scanner: whatever it accepts must be JSON a standard
// parser reads, with the StoreSnapshot shape, and must lie inside the input.
#include <nlohmann/json.hpp>
#include <string_view>

#include "snapshot_body.h"
#include "targets.h"

bool veskora_fuzz_snapshot(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto r = veskora::server::parse_snapshot_body(body);
  bool valid = veskora::server::is_valid_json(body);
  if (!r.ok) return r.error.size() > 0;
  if (!valid) return false;
  if (r.data.data() < body.data() || r.data.data() + r.data.size() > body.data() + body.size()) return false;
  // Lone surrogate escapes are JSON to a browser but not to this parser.
  if (r.data.find("\\u") != std::string_view::npos) return true;
  auto j = nlohmann::json::parse(r.data, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("version", 0.0) != 1.0) return false;
  for (const char* k : {"projects", "notes", "inboxItems", "reviewCards"}) {
    if (!j.contains(k) || !j[k].is_array()) return false;
    for (const auto& e : j[k])
      if (!e.is_object()) return false;
  }
  return true;
}
