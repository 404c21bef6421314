#pragma once
// The GET answer for each account's current snapshot version, kept in memory
// within a byte budget. Versions never change, so an entry is valid exactly
// while the session lookup reports the same current version, also with
// several servers on one database.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veskora::server {

class SnapshotCache {
 public:
  explicit SnapshotCache(std::size_t budget_bytes = 256u << 20) : budget_(budget_bytes) {}

  // The answer for exactly this version, or null.
  std::shared_ptr<const std::string> get(std::int64_t user_id, std::int64_t version);
  // Keeps the newest version per account; evicts others to stay in budget.
  void put(std::int64_t user_id, std::int64_t version, std::shared_ptr<const std::string> body);
  void forget(std::int64_t user_id);

 private:
  struct Entry {
    std::int64_t version;
    std::shared_ptr<const std::string> body;
  };
  std::size_t budget_;
  std::mutex mu_;
  std::unordered_map<std::int64_t, Entry> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace veskora::server
