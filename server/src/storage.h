#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veskora::server {

struct User {
  std::int64_t id = 0;
  std::string email;
  std::string name;
  std::int64_t current_version = 0;  // set by session_user; 0 when there is no cloud copy
};

struct Credentials {
  User user;
  std::string password_hash;
};

struct Snapshot {
  std::string data;  // the bytes as uploaded
  std::int64_t updated_ms = 0;
  std::int64_t version = 0;  // versions never change, so (account, version) names the bytes
};

struct SnapshotStamp {
  std::int64_t version = 0;
  std::int64_t updated_ms = 0;
};

struct SnapshotVersion {
  std::int64_t id = 0;
  std::int64_t created_ms = 0;
  std::int64_t bytes = 0;
  bool current = false;
};

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Everything the server keeps. Implementations are safe to call from many
// threads at once and block; callers keep them off the I/O threads.
class Storage {
 public:
  virtual ~Storage() = default;

  // Nullopt when the e-mail is taken.
  virtual std::optional<User> create_user(const std::string& email, const std::string& name,
                                          const std::string& password_hash, std::int64_t now) = 0;
  virtual std::optional<Credentials> find_user(const std::string& email) = 0;

  virtual void create_session(const std::string& token_hash, std::int64_t user_id, std::int64_t now,
                              std::int64_t expires) = 0;
  virtual std::optional<User> session_user(const std::string& token_hash, std::int64_t now) = 0;
  virtual void delete_session(const std::string& token_hash) = 0;

  virtual std::optional<Snapshot> get_snapshot(std::int64_t user_id) = 0;
  // Makes data the current copy and keeps the one it replaces in the
  // history; returns the stamp, strictly later than any earlier version's.
  virtual SnapshotStamp put_snapshot(std::int64_t user_id, const std::string& data, std::int64_t now,
                                     int keep_history) = 0;
  // Moves the current copy into the history; false when there was none.
  virtual bool delete_snapshot(std::int64_t user_id, int keep_history) = 0;
  virtual std::vector<SnapshotVersion> list_versions(std::int64_t user_id) = 0;
  // Makes a copy of an earlier version the current one, stamped now.
  virtual std::optional<std::int64_t> restore_version(std::int64_t user_id, std::int64_t version_id, std::int64_t now,
                                                      int keep_history) = 0;

  virtual void add_event(const std::string& body, std::int64_t now) = 0;
};

// SQLite file `veskora.db` under data_dir, or PostgreSQL when database_url is
// set. Runs pending migrations. `connections` bounds concurrent use.
std::unique_ptr<Storage> open_storage(const std::string& data_dir, const std::string& database_url, int connections);

std::unique_ptr<Storage> open_sqlite(const std::string& path, int connections);
std::unique_ptr<Storage> open_postgres(const std::string& url, int connections);

}  // namespace veskora::server
