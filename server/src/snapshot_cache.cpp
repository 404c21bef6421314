/*
 * Keeps one ready answer per account in a map behind a mutex. bytes_ is the summed size of the
 * stored bodies, so each change to an entry must adjust it under the same lock.
 */
#include "snapshot_cache.h"

namespace veskora::server {

std::shared_ptr<const std::string> SnapshotCache::get(std::int64_t user_id, std::int64_t version) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(user_id);
  return it != entries_.end() && it->second.version == version ? it->second.body : nullptr;
}

void SnapshotCache::put(std::int64_t user_id, std::int64_t version, std::shared_ptr<const std::string> body) {
  std::lock_guard lock(mu_);
  auto& slot = entries_[user_id];
  // Uploads of one account can finish out of order; keep the newest.
  if (slot.body && slot.version > version) return;
  if (slot.body) bytes_ -= slot.body->size();
  // A body over a quarter of the budget is not kept, and the account's older entry goes too.
  if (body->size() > budget_ / 4) {
    entries_.erase(user_id);
    return;
  }
  while (bytes_ + body->size() > budget_ && !entries_.empty()) {
    // Evicts whichever entry the hash map yields first, not the oldest. This account's own slot is
    // skipped, as its bytes are already off the count.
    auto victim = entries_.begin();
    if (victim->first == user_id) {
      if (entries_.size() == 1) break;
      victim = std::next(victim);
    }
    if (victim->second.body) bytes_ -= victim->second.body->size();
    entries_.erase(victim);
  }
  auto& entry = entries_[user_id];
  entry.version = version;
  entry.body = std::move(body);
  bytes_ += entry.body->size();
}

void SnapshotCache::forget(std::int64_t user_id) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(user_id);
  if (it == entries_.end()) return;
  if (it->second.body) bytes_ -= it->second.body->size();
  entries_.erase(it);
}

}  // namespace veskora::server
