/*
 * Keeps text keys and values in one SQLite table behind a process-wide store. read and commit take
 * mutex_ first and then get the connection from db(), which opens and sets up the database on
 * first use; load is read with the rows copied out. The connection is opened with NOMUTEX, so that
 * lock is what keeps threads from using it at the same time. configure_collection_store installs
 * the store, and collection_store falls back to an in-memory one if that has not happened.
 */
#include "collection_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace veskora {
namespace {

// RAII for one prepared statement.
struct Statement {
  sqlite3_stmt* s = nullptr;
  // A failed prepare leaves s null, so callers test s before stepping; finalizing null does
  // nothing.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

std::string sqlite_error(sqlite3* db, const char* what) {
  return std::string("集合数据库") + what + "失败: " + (db ? sqlite3_errmsg(db) : "no database");
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Makes every missing directory of `dir` (like mkdir -p).
bool make_directories(const std::string& dir) {
  // Starts at 1 to skip the root slash and runs to size() inclusive so that the last part is made
  // too: "/a/b" creates "/a" at i = 2 and "/a/b" at i = 4.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::unique_ptr<CollectionStore>& instance() {
  static std::unique_ptr<CollectionStore> store;
  return store;
}

}  // namespace

CollectionStore::CollectionStore(std::string path) : path_(std::move(path)) {}

CollectionStore::~CollectionStore() {
  if (db_) sqlite3_close_v2(db_);
}

Expected<sqlite3*> CollectionStore::db() {
  if (db_) return db_;
  if (path_ != ":memory:") {
    auto slash = path_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_directories(path_.substr(0, slash)))
      return Expected<sqlite3*>::failure("无法创建数据目录: " + path_.substr(0, slash) + ": " + std::strerror(errno));
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. A failed open can
    // still leave a handle that has to be closed.
    std::string error = sqlite_error(db, "打开");
    sqlite3_close_v2(db);
    return Expected<sqlite3*>::failure(error);
  }
  // Waits up to five seconds for a lock held by another connection before a statement fails as
  // busy.
  sqlite3_busy_timeout(db, 5000);
  // WAL with FULL sync: a commit that returned survives a kill and a power cut.
  if (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=FULL") ||
      !exec(db, "CREATE TABLE IF NOT EXISTS entries (k TEXT PRIMARY KEY, v TEXT NOT NULL)")) {
    std::string error = sqlite_error(db, "初始化");
    sqlite3_close_v2(db);
    return Expected<sqlite3*>::failure(error);
  }
  // Stored only after every step succeeded, so a failed attempt leaves db_ null and the next call
  // tries again from the start.
  db_ = db;
  return db_;
}

// `row` runs while mutex_ is held, so it must not call back into the store: the mutex is not
// recursive.
std::optional<std::string> CollectionStore::read(const std::function<void(std::string_view, std::string_view)>& row) {
  std::lock_guard lock(mutex_);
  auto db = this->db();
  if (!db) return db.error();
  Statement st(*db, "SELECT k, v FROM entries");
  if (!st.s) return sqlite_error(*db, "读取");
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    // The text is fetched before its byte count, so the count is that of the UTF-8 form. The views
    // point into SQLite's memory and are valid only until the next step; a caller that keeps a row
    // must copy it, as load does.
    auto text = [&](int col) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, col));
      return std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st.s, col)));
    };
    row(text(0), text(1));
  }
  if (rc != SQLITE_DONE) return sqlite_error(*db, "读取");
  return std::nullopt;
}

Expected<std::vector<Entry>> CollectionStore::load() {
  std::vector<Entry> out;
  if (auto error = read([&](std::string_view k, std::string_view v) { out.emplace_back(k, v); }))
    return Expected<std::vector<Entry>>::failure(*error);
  return out;
}

std::optional<std::string> CollectionStore::commit(const std::vector<Entry>& puts,
                                                   const std::vector<std::string>& deletes) {
  std::lock_guard lock(mutex_);
  auto db = this->db();
  if (!db) return db.error();
  // Takes the write lock at the start, so a competing writer is met here, before any change, and
  // not halfway through.
  if (!exec(*db, "BEGIN IMMEDIATE")) return sqlite_error(*db, "写入");
  auto fail = [&] {
    // Read before the rollback, which would replace the connection's last error.
    std::string error = sqlite_error(*db, "写入");
    exec(*db, "ROLLBACK");
    return error;
  };
  {
    Statement del(*db, "DELETE FROM entries WHERE k = ?1");
    Statement put(*db, "INSERT INTO entries (k, v) VALUES (?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v");
    if (!del.s || !put.s) return fail();
    // Deletes run first, so a key in both lists ends up with its new value.
    for (const auto& key : deletes) {
      sqlite3_bind_text(del.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(del.s) != SQLITE_DONE) return fail();
      sqlite3_reset(del.s);
    }
    for (const auto& [key, value] : puts) {
      // SQLITE_STATIC means SQLite keeps the pointer and makes no copy. The loop binds references
      // into the caller's vector, which outlive the step; a temporary string here would not.
      sqlite3_bind_text(put.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_text64(put.s, 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
      if (sqlite3_step(put.s) != SQLITE_DONE) return fail();
      // A statement has to be reset before it can be bound again. If a key occurs twice in puts,
      // the later value wins.
      sqlite3_reset(put.s);
    }
  }
  if (!exec(*db, "COMMIT")) return fail();
  return std::nullopt;
}

// Replaces and destroys any earlier store, so references already obtained from collection_store()
// would dangle.
void configure_collection_store(std::string path) { instance() = std::make_unique<CollectionStore>(std::move(path)); }

CollectionStore& collection_store() {
  auto& store = instance();
  if (!store) store = std::make_unique<CollectionStore>(":memory:");
  return *store;
}

std::string collection_store_path(const std::string& identifier, bool automation) {
  const char* dir = std::getenv("VESKORA_DATA_DIR");
  if (dir && *dir) return std::string(dir) + "/collection.sqlite3";
  // A driven session must never touch the user's own collection.
  if (automation) return ":memory:";
  std::string base;
  // A relative XDG_DATA_HOME is ignored and HOME is tried instead: HOME=/home/u with identifier
  // "app" gives /home/u/.local/share/app/collection.sqlite3.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
  else return ":memory:";
  return base + "/" + identifier + "/collection.sqlite3";
}

}  // namespace veskora
