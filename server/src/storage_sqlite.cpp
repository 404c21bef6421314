// SQLite back end: one file in WAL mode with synchronous=FULL, so a commit
// that returned is on disk; a small pool of connections so readers never
// wait for the writer. Writers of this process take turns on a mutex rather
// than on SQLite's busy handler (which sleeps), and concurrent snapshot
// uploads share one commit: each still gets its answer only after the
// commit that holds it reached the disk.
#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "connection_pool.h"
#include "storage.h"

namespace veskora::server {
namespace {

// Storage calls lease a connection from the pool and run cached statements on it; those that write
// also take write_mu_, after the lease. Uploads are stored as new rows in snapshot_versions, and
// users.current_version points at the row being served. An upload or a restore adds a row and
// moves the pointer, a delete clears the pointer, and prune() then trims old rows. put_snapshot
// queues its caller, and one queued thread commits for several through commit_batch. The
// constructor brings the schema up to date before it fills the pool.
const char* const kMigrations[] = {
    // 1: accounts, sessions, snapshot versions, usage events.
    R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  current_version INTEGER
);
CREATE TABLE sessions (
  token_hash BLOB PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE snapshot_versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  data BLOB NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX snapshot_versions_user ON snapshot_versions(user_id, id);
CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  received_ms INTEGER NOT NULL,
  body TEXT NOT NULL
);
)sql",
};

// Borrows a statement that Conn caches and owns, and hands it back reset and unbound. Two live
// Stmt objects for the same SQL on one connection would share one sqlite3_stmt and disturb each
// other, so each must end before that SQL is prepared again.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  ~Stmt() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(s_, i, v));
    return *this;
  }
  Stmt& bind_text(int i, const std::string& v) {
    // SQLITE_STATIC means SQLite keeps the pointer and copies nothing, so the string must live
    // until the last step. An empty string still binds as empty text, not NULL, because data() is
    // never null.
    check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
    return *this;
  }
  Stmt& bind_blob(int i, const std::string& v) {
    check(sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_STATIC));
    return *this;
  }
  // True while there is a row.
  bool step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  void run() { step(); }
  std::int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
  bool null(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  // Reads raw bytes, so it serves TEXT and BLOB columns alike and keeps embedded zero bytes. NULL
  // and a zero-length blob give a null pointer and come back as an empty string.
  std::string text(int c) {
    auto p = static_cast<const char*>(sqlite3_column_blob(s_, c));
    int n = sqlite3_column_bytes(s_, c);
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throw StorageError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* s_;
};

class Conn {
 public:
  explicit Conn(const std::string& path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StorageError("cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 15000);
    exec("PRAGMA page_size=16384");  // new files only: fewer overflow pages per snapshot
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA journal_size_limit=67108864");
    exec("PRAGMA synchronous=FULL");
    // Off by default and set per connection; without it the ON DELETE CASCADE clauses do nothing.
    exec("PRAGMA foreign_keys=ON");
  }
  ~Conn() {
    for (auto& [_, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw StorageError("sqlite: " + msg);
    }
  }
  // The cache looks up the pointer, not the text, so sql must be a string literal: a buffer reused
  // at the same address with other text would get the old statement back.
  Stmt prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        throw StorageError(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
      it = cache_.emplace(sql, s).first;
    }
    return Stmt(db_, it->second);
  }
  std::int64_t last_id() { return sqlite3_last_insert_rowid(db_); }
  int changes() { return sqlite3_changes(db_); }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> cache_;  // keyed by the literal's address
};

// Writers take SQLite's write lock at BEGIN, not at their first write.
struct Tx : Transaction<Conn> {
  // insert_current and migrate read before they write; with a plain BEGIN, a write by another
  // process after that read would make the upgrade to a write lock fail at once, without waiting
  // for the busy timeout.
  explicit Tx(Conn& c) : Transaction(c, "BEGIN IMMEDIATE") {}
};

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, int connections) {
    {
      Conn first(path);
      migrate(first);
    }
    ::chmod(path.c_str(), 0600);  // password hashes live here
    for (int i = 0; i < std::max(1, connections); ++i) pool_.add(std::make_unique<Conn>(path));
  }

  std::optional<User> create_user(const std::string& email, const std::string& name, const std::string& hash,
                                  std::int64_t now) override {
    auto c = lease();
    std::lock_guard w(write_mu_);
    auto s = c->prepare(
        "INSERT INTO users(email, name, password_hash, created_ms) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(email) DO NOTHING");
    s.bind_text(1, email).bind_text(2, name).bind_text(3, hash).bind(4, now).run();
    // No row changed means the address is taken. This has to come before last_id(), which would
    // then still return the id of an earlier insert.
    if (c->changes() == 0) return std::nullopt;
    return User{c->last_id(), email, name};
  }

  std::optional<Credentials> find_user(const std::string& email) override {
    auto c = lease();
    auto s = c->prepare("SELECT id, email, name, password_hash FROM users WHERE email = ?1");
    s.bind_text(1, email);
    if (!s.step()) return std::nullopt;
    return Credentials{User{s.i64(0), s.text(1), s.text(2)}, s.text(3)};
  }

  void create_session(const std::string& token_hash, std::int64_t user_id, std::int64_t now,
                      std::int64_t expires) override {
    auto c = lease();
    std::lock_guard w(write_mu_);
    c->prepare("DELETE FROM sessions WHERE user_id = ?1 AND expires_ms <= ?2").bind(1, user_id).bind(2, now).run();
    c->prepare("INSERT INTO sessions(token_hash, user_id, created_ms, expires_ms) VALUES(?1, ?2, ?3, ?4)")
        .bind_blob(1, token_hash)
        .bind(2, user_id)
        .bind(3, now)
        .bind(4, expires)
        .run();
  }

  std::optional<User> session_user(const std::string& token_hash, std::int64_t now) override {
    auto c = lease();
    auto s = c->prepare(
        "SELECT u.id, u.email, u.name, coalesce(u.current_version, 0) FROM sessions s "
        "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?1 AND s.expires_ms > ?2");
    s.bind_blob(1, token_hash).bind(2, now);
    if (!s.step()) return std::nullopt;
    return User{s.i64(0), s.text(1), s.text(2), s.i64(3)};
  }

  void delete_session(const std::string& token_hash) override {
    auto c = lease();
    std::lock_guard w(write_mu_);
    c->prepare("DELETE FROM sessions WHERE token_hash = ?1").bind_blob(1, token_hash).run();
  }

  std::optional<Snapshot> get_snapshot(std::int64_t user_id) override {
    auto c = lease();
    auto s = c->prepare(
        "SELECT v.data, v.created_ms, v.id FROM users u JOIN snapshot_versions v ON v.id = u.current_version "
        "WHERE u.id = ?1");
    s.bind(1, user_id);
    if (!s.step()) return std::nullopt;
    return Snapshot{s.text(0), s.i64(1), s.i64(2)};
  }

  // p lives on the caller's stack while the queue holds its address, so this must not return
  // before done is set. The thread that finds no leader leads; the others wait and look again
  // after each batch.
  SnapshotStamp put_snapshot(std::int64_t user_id, const std::string& data, std::int64_t now, int keep) override {
    PendingPut p{user_id, &data, now, keep, {}, {}, false};
    std::unique_lock lock(queue_mu_);
    queue_.push_back(&p);
    while (!p.done) {
      if (leader_) {
        queue_cv_.wait(lock);
        continue;
      }
      // Lead: commit everything queued so far (bounded) in one transaction.
      leader_ = true;
      std::vector<PendingPut*> batch;
      std::size_t bytes = 0;
      // The size is checked before each addition, so the total can pass 64 MiB by one upload: of
      // three 40 MiB uploads two go in, 80 MiB, and the third waits. With 64 others ahead of it,
      // the leader's own upload misses this batch and it leads again.
      while (!queue_.empty() && batch.size() < 64 && bytes < (64u << 20)) {
        bytes += queue_.front()->data->size();
        batch.push_back(queue_.front());
        queue_.pop_front();
      }
      lock.unlock();
      commit_batch(batch);
      lock.lock();
      // Once the lock is released again an owner may return and its PendingPut is gone, so the
      // batch must not be touched after that.
      for (auto* b : batch) b->done = true;
      leader_ = false;
      queue_cv_.notify_all();
    }
    if (!p.error.empty()) throw StorageError(p.error);
    return p.stamp;
  }

  bool delete_snapshot(std::int64_t user_id, int keep) override {
    auto c = lease();
    std::lock_guard w(write_mu_);
    Tx tx(*c);
    c->prepare("UPDATE users SET current_version = NULL WHERE id = ?1 AND current_version IS NOT NULL")
        .bind(1, user_id)
        .run();
    // Read before prune(), whose DELETE replaces the count.
    bool had = c->changes() > 0;
    // No row is current now, so keep alone is the limit; the paths that add a current row pass
    // keep + 1.
    prune(*c, user_id, keep);
    tx.commit();
    return had;
  }

  std::vector<SnapshotVersion> list_versions(std::int64_t user_id) override {
    auto c = lease();
    auto s = c->prepare(
        "SELECT v.id, v.created_ms, length(v.data), v.id = coalesce(u.current_version, -1) "
        "FROM snapshot_versions v JOIN users u ON u.id = v.user_id WHERE v.user_id = ?1 ORDER BY v.id DESC");
    s.bind(1, user_id);
    std::vector<SnapshotVersion> out;
    while (s.step()) out.push_back({s.i64(0), s.i64(1), s.i64(2), s.i64(3) != 0});
    return out;
  }

  std::optional<std::int64_t> restore_version(std::int64_t user_id, std::int64_t version_id, std::int64_t now,
                                              int keep) override {
    auto c = lease();
    std::lock_guard w(write_mu_);
    Tx tx(*c);
    std::string data;
    {
      // Matching user_id as well keeps one account from restoring another's version. The copy goes
      // in as a new row with a new stamp instead of moving the pointer back.
      auto s = c->prepare("SELECT data FROM snapshot_versions WHERE id = ?1 AND user_id = ?2");
      s.bind(1, version_id).bind(2, user_id);
      if (!s.step()) return std::nullopt;
      data = s.text(0);
    }
    SnapshotStamp stamp = insert_current(*c, user_id, data, now);
    prune(*c, user_id, keep + 1);
    tx.commit();
    return stamp.updated_ms;
  }

  void add_event(const std::string& body, std::int64_t now) override {
    auto c = lease();
    std::lock_guard w(write_mu_);
    c->prepare("INSERT INTO events(received_ms, body) VALUES(?1, ?2)").bind(1, now).bind_text(2, body).run();
  }

 private:
  struct PendingPut {
    std::int64_t user_id;
    const std::string* data;
    std::int64_t now;
    int keep;
    SnapshotStamp stamp{};
    std::string error;
    bool done = false;
  };

  // Reports failures through each entry's error rather than by throwing, since a throw would leave
  // leader_ set in put_snapshot and the waiting callers stuck.
  void commit_batch(const std::vector<PendingPut*>& batch) {
    try {
      auto c = lease();
      std::lock_guard w(write_mu_);
      Tx tx(*c);
      for (auto* p : batch) {
        // One upload failing (its account just deleted) must not fail the others.
        c->exec("SAVEPOINT put");
        try {
          p->stamp = insert_current(*c, p->user_id, *p->data, p->now);
          prune(*c, p->user_id, p->keep + 1);
          c->exec("RELEASE put");
        } catch (const StorageError& e) {
          p->error = e.what();
          // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
          c->exec("ROLLBACK TO put");
          c->exec("RELEASE put");
        }
      }
      tx.commit();
    } catch (const std::exception& e) {
      // A failed commit voids entries that had already got a stamp, so they get this error; those
      // that failed on their own keep their message.
      for (auto* p : batch)
        if (p->error.empty()) p->error = e.what();
    }
  }

  typename ConnectionPool<Conn>::Lease lease() { return pool_.lease(); }

  static SnapshotStamp insert_current(Conn& c, std::int64_t user_id, const std::string& data, std::int64_t now) {
    auto last = c.prepare("SELECT coalesce(max(created_ms), 0) FROM snapshot_versions WHERE user_id = ?1");
    last.bind(1, user_id);
    last.step();
    // Keeps stamps rising per account even if the clock stands still or steps back: with the last
    // at 5000 and now at 4990, the new row gets 5001.
    std::int64_t stamp = std::max(now, last.i64(0) + 1);
    c.prepare("INSERT INTO snapshot_versions(user_id, data, created_ms) VALUES(?1, ?2, ?3)")
        .bind(1, user_id)
        .bind_blob(2, data)
        .bind(3, stamp)
        .run();
    std::int64_t id = c.last_id();
    c.prepare("UPDATE users SET current_version = ?1 WHERE id = ?2").bind(1, id).bind(2, user_id).run();
    if (c.changes() != 1) throw StorageError("no such account");
    return {id, stamp};
  }

  // Keeps the rows with the highest ids, as many as keep says: with ids 1 to 5 and keep 4, row 1
  // goes. The current row survives by being the newest, so call this after insert_current or after
  // clearing the pointer.
  static void prune(Conn& c, std::int64_t user_id, int keep) {
    c.prepare(
         "DELETE FROM snapshot_versions WHERE user_id = ?1 AND id NOT IN "
         "(SELECT id FROM snapshot_versions WHERE user_id = ?1 ORDER BY id DESC LIMIT ?2)")
        .bind(1, user_id)
        .bind(2, keep)
        .run();
  }

  static void migrate(Conn& c) {
    c.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_ms INTEGER NOT NULL)");
    // The version is read under the write lock, so of two processes starting together the second
    // waits and then finds the work done.
    Tx tx(c);
    std::int64_t have = 0;
    {
      auto s = c.prepare("SELECT coalesce(max(version), 0) FROM schema_migrations");
      s.step();
      have = s.i64(0);
    }
    std::int64_t n = static_cast<std::int64_t>(std::size(kMigrations));
    // An entry's position is its version: a new file has 0 and runs kMigrations[0] as version 1.
    // New entries go at the end, as editing an applied one changes nothing in existing files.
    for (std::int64_t v = have + 1; v <= n; ++v) {
      c.exec(kMigrations[v - 1]);
      c.prepare("INSERT INTO schema_migrations(version, applied_ms) VALUES(?1, strftime('%s','now') * 1000)")
          .bind(1, v)
          .run();
    }
    tx.commit();
  }

  std::mutex write_mu_;
  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::deque<PendingPut*> queue_;
  bool leader_ = false;
  ConnectionPool<Conn> pool_;
};

}  // namespace

std::unique_ptr<Storage> open_sqlite(const std::string& path, int connections) {
  return std::make_unique<SqliteStorage>(path, connections);
}

}  // namespace veskora::server
