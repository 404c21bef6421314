#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veskora::server {

// Token buckets keyed by text (an address or an account): `per_minute`
// attempts in a burst, refilled evenly over a minute.
class RateLimiter {
 public:
  explicit RateLimiter(int per_minute) : per_minute_(per_minute) {}
  // Takes one token; false when the key is out of them.
  bool allow(const std::string& key);
  // Seconds until the key has a token again (for Retry-After).
  int retry_after(const std::string& key);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  void refill(Bucket& b, std::chrono::steady_clock::time_point now) const;
  void sweep(std::chrono::steady_clock::time_point now);

  int per_minute_;
  std::mutex mu_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::chrono::steady_clock::time_point last_sweep_ = std::chrono::steady_clock::now();
};

}  // namespace veskora::server
