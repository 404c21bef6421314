/*
 * Keeps a token bucket per key under one mutex; buckets are refilled only when looked at, from the
 * time passed since the last look.
 */
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

namespace veskora::server {

// The caller holds mu_. With 30 per minute, 10 seconds add 5 tokens, never going above 30.
void RateLimiter::refill(Bucket& b, std::chrono::steady_clock::time_point now) const {
  double secs = std::chrono::duration<double>(now - b.at).count();
  b.tokens = std::min<double>(per_minute_, b.tokens + secs * per_minute_ / 60.0);
  b.at = now;
}

// Full buckets carry no information; dropping them bounds the memory an
// attacker can make us hold by cycling addresses.
void RateLimiter::sweep(std::chrono::steady_clock::time_point now) {
  // Sweeps at most once a minute, except that from 100000 buckets on each call sweeps.
  if (now - last_sweep_ < std::chrono::seconds(60) && buckets_.size() < 100000) return;
  last_sweep_ = now;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    refill(it->second, now);
    if (it->second.tokens >= per_minute_) it = buckets_.erase(it);
    else ++it;
  }
}

bool RateLimiter::allow(const std::string& key) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mu_);
  sweep(now);
  // Comes after sweep(), which could otherwise erase the entry it points to.
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{static_cast<double>(per_minute_), now});
  if (!fresh) refill(it->second, now);
  if (it->second.tokens < 1.0) return false;
  it->second.tokens -= 1.0;
  return true;
}

int RateLimiter::retry_after(const std::string& key) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mu_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) return 0;
  refill(it->second, now);
  double missing = 1.0 - it->second.tokens;
  // Rounded up: 0.25 tokens at 30 per minute lack 0.75, which takes 1.5 seconds, so the answer is
  // 2.
  return missing <= 0 ? 0 : static_cast<int>(std::ceil(missing * 60.0 / per_minute_));
}

}  // namespace veskora::server
