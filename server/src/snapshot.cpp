// The cloud snapshot of an account: read, replace, delete. Reads are answered
// from the snapshot cache while the account's current version is unchanged.
#include <nlohmann/json.hpp>

#include "app.h"
#include "clock.h"
#include "compress.h"
#include "snapshot_body.h"

namespace veskora::server {
namespace {

// Splices data in as raw text, without parsing or escaping it, so data must already be one valid
// JSON value. The extra 64 bytes leave room for the two keys and the timestamp.
std::shared_ptr<const std::string> snapshot_answer(std::string_view data, std::int64_t updated_ms) {
  auto body = std::make_shared<std::string>();
  body->reserve(data.size() + 64);
  *body += "{\"data\":";
  *body += data;
  *body += ",\"updated_at\":\"" + iso8601_ms(updated_ms) + "\"}";
  return body;
}

}  // namespace

Response App::snapshot_get(const Request& req) {
  User user = authenticate(req);
  Response r = Response::json(200, "");
  r.set("Cache-Control", "no-store");
  // Version 0 means there is no cloud copy, so neither the cache nor the storage is asked.
  if (user.current_version == 0) {
    r.body = R"({"data":null,"updated_at":null})";
    return r;
  }
  if (auto hit = snapshots_.get(user.id, user.current_version)) {
    r.shared = std::move(hit);
    return r;
  }
  auto snap = storage_->get_snapshot(user.id);
  // The copy can be deleted between the session lookup and this read; the answer is then the same
  // as for version 0.
  if (!snap) {
    r.body = R"({"data":null,"updated_at":null})";
    return r;
  }
  r.shared = snapshot_answer(unpack_snapshot(snap->data), snap->updated_ms);
  // The key is the version that was read, not user.current_version, which an upload may have
  // replaced in the meantime.
  snapshots_.put(user.id, snap->version, r.shared);
  return r;
}

Response App::snapshot_put(const Request& req) {
  User user = authenticate(req);
  SnapshotBody parsed = parse_snapshot_body(req.body);
  if (!parsed.ok) throw HttpError{400, "invalid snapshot: " + parsed.error};
  // Storage goes first because it assigns the version and the time that the cached answer needs.
  SnapshotStamp stamp = storage_->put_snapshot(user.id, pack_snapshot(parsed.data), now_ms(), config_.history_versions);
  // The next GET, usually from another device, is answered from memory.
  snapshots_.put(user.id, stamp.version, snapshot_answer(parsed.data, stamp.updated_ms));
  return Response::json(200, nlohmann::json{{"updated_at", iso8601_ms(stamp.updated_ms)}}.dump());
}

Response App::snapshot_delete(const Request& req) {
  User user = authenticate(req);
  storage_->delete_snapshot(user.id, config_.history_versions);
  snapshots_.forget(user.id);
  Response r;
  r.status = 204;
  return r;
}

}  // namespace veskora::server
