#pragma once
#include <string>
#include <string_view>

namespace veskora::server {

// Checks a snapshot upload, {"data": StoreSnapshot}, in one pass without
// building a tree, and finds the exact bytes of the "data" value so they can
// be stored as received. A StoreSnapshot here is an object whose "version" is
// the number 1, whose projects, notes, inboxItems and reviewCards are arrays
// of objects, and whose optional "user" is an object.
struct SnapshotBody {
  bool ok = false;
  std::string error;      // for the client, when !ok
  std::string_view data;  // a view into the input, when ok
};

SnapshotBody parse_snapshot_body(std::string_view body);

// Strict JSON check (RFC 8259, UTF-8, nesting bounded); used for bodies that
// are stored without being read.
bool is_valid_json(std::string_view text);

}  // namespace veskora::server
