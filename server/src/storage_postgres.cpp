// PostgreSQL back end over libpq: a fixed pool of connections, every value
// passed as a parameter (never spliced into SQL), versioned migrations run
// under an advisory lock so several servers can start at once.
#include <libpq-fe.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "connection_pool.h"
#include "storage.h"

namespace veskora::server {
namespace {

// Entry i is schema version i + 1, so new migrations go at the end. Changing an entry has no
// effect on a database that has already recorded its version.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE users (
  id BIGSERIAL PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  current_version BIGINT
);
CREATE TABLE sessions (
  token_hash BYTEA PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_ms BIGINT NOT NULL,
  expires_ms BIGINT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE snapshot_versions (
  id BIGSERIAL PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  data BYTEA NOT NULL,
  created_ms BIGINT NOT NULL
);
CREATE INDEX snapshot_versions_user ON snapshot_versions(user_id, id);
CREATE TABLE events (
  id BIGSERIAL PRIMARY KEY,
  received_ms BIGINT NOT NULL,
  body TEXT NOT NULL
);
)sql",
};

// A parameter: text, or bytes sent in binary form.
struct P {
  std::string value;
  bool binary = false;
  // Token hashes and snapshot data go this way because they may hold zero bytes, and libpq reads a
  // text parameter only up to the first one.
  static P bytes(const std::string& v) { return P{v, true}; }
};
// Sent as decimal text; the server infers the type from where the parameter stands in the
// statement.
P num(std::int64_t v) { return P{std::to_string(v)}; }
P txt(const std::string& v) { return P{v}; }

// Owns a PGresult and frees it once. The move constructor rules out copies and leaves null behind,
// which PQclear accepts.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  int rows() const { return PQntuples(r_); }
  // Takes the length from libpq, so zero bytes in binary columns survive. SQL NULL comes out as an
  // empty string; null() tells the two apart.
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  // Parses decimal text, so it does not fit a column fetched as a binary integer, and it throws on
  // SQL NULL. Queries therefore use coalesce where a value may be missing.
  std::int64_t i64(int row, int col) const { return std::stoll(text(row, col)); }
  bool null(int row, int col) const { return PQgetisnull(r_, row, col); }
  std::int64_t affected() const {
    const char* n = PQcmdTuples(r_);
    return n && *n ? std::stoll(n) : 0;
  }

 private:
  PGresult* r_;
};

class Conn {
 public:
  // The destructor does not run when a constructor throws, so a failed connection is finished by
  // hand, after its message has been copied.
  explicit Conn(const std::string& url) {
    c_ = PQconnectdb(url.c_str());
    if (PQstatus(c_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(c_);
      PQfinish(c_);
      throw StorageError("cannot connect to PostgreSQL: " + msg);
    }
    // Silences notices, such as the one CREATE TABLE IF NOT EXISTS sends when the table is already
    // there.
    exec("SET client_min_messages = warning");
  }
  ~Conn() { PQfinish(c_); }

  // binary_result: every column comes back as raw bytes (used for BYTEA).
  Result exec(const char* sql, const std::vector<P>& params = {}, bool binary_result = false) {
    // These arrays only point into params, which stays alive until the call returns.
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params) {
      values.push_back(p.value.data());
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    // PQexec accepts several statements in one string, which the migrations need; PQexecParams
    // allows only one. A binary result can only be asked for through PQexecParams, even without
    // parameters.
    PGresult* r = params.empty() && !binary_result
                      ? PQexec(c_, sql)
                      : PQexecParams(c_, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                                     formats.data(), binary_result ? 1 : 0);
    auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      // The message belongs to the result, so it is copied before PQclear.
      std::string msg = PQresultErrorMessage(r);
      PQclear(r);
      // PQreset starts a new session, in which an open transaction is gone. The statement is not
      // tried again; the throw takes the caller out of its work.
      if (PQstatus(c_) == CONNECTION_BAD) PQreset(c_);
      throw StorageError("postgresql: " + msg);
    }
    return Result(r);
  }
  void reset_if_broken() {
    // PQstatus reads only what libpq already knows and sends nothing, so a dropped connection
    // shows up here after a command on it has failed.
    if (PQstatus(c_) == CONNECTION_BAD) PQreset(c_);
  }

 private:
  PGconn* c_ = nullptr;
};

using Tx = Transaction<Conn>;

// Each public method leases a connection for its own duration. All versions of an account, the
// current one included, are rows of snapshot_versions; users.current_version picks the current
// one, and NULL means no cloud copy.
class PostgresStorage final : public Storage {
 public:
  PostgresStorage(const std::string& url, int connections) {
    // All connections are opened up front, at least one, so an unreachable server fails
    // construction.
    for (int i = 0; i < std::max(1, connections); ++i) pool_.add(std::make_unique<Conn>(url));
    auto first = lease();
    migrate(*first);
  }

  std::optional<User> create_user(const std::string& email, const std::string& name, const std::string& hash,
                                  std::int64_t now) override {
    auto c = lease();
    // The unique constraint decides, so two sign-ups with one e-mail cannot both succeed: the
    // loser gets no row back.
    auto r = c->exec(
        "INSERT INTO users(email, name, password_hash, created_ms) VALUES($1, $2, $3, $4) "
        "ON CONFLICT (email) DO NOTHING RETURNING id",
        {txt(email), txt(name), txt(hash), num(now)});
    if (r.rows() == 0) return std::nullopt;
    return User{r.i64(0, 0), email, name};
  }

  std::optional<Credentials> find_user(const std::string& email) override {
    auto c = lease();
    auto r = c->exec("SELECT id, email, name, password_hash FROM users WHERE email = $1", {txt(email)});
    if (r.rows() == 0) return std::nullopt;
    // current_version is not read here and stays 0, whatever the account holds.
    return Credentials{User{r.i64(0, 0), r.text(0, 1), r.text(0, 2)}, r.text(0, 3)};
  }

  void create_session(const std::string& token_hash, std::int64_t user_id, std::int64_t now,
                      std::int64_t expires) override {
    auto c = lease();
    // Clears only this user's expired sessions; other live sessions stay.
    c->exec("DELETE FROM sessions WHERE user_id = $1 AND expires_ms <= $2", {num(user_id), num(now)});
    c->exec("INSERT INTO sessions(token_hash, user_id, created_ms, expires_ms) VALUES($1, $2, $3, $4)",
            {P::bytes(token_hash), num(user_id), num(now), num(expires)});
  }

  std::optional<User> session_user(const std::string& token_hash, std::int64_t now) override {
    auto c = lease();
    // A session ends at the very millisecond expires_ms names, matching the <= in create_session.
    auto r = c->exec(
        "SELECT u.id, u.email, u.name, coalesce(u.current_version, 0) FROM sessions s "
        "JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1 AND s.expires_ms > $2",
        {P::bytes(token_hash), num(now)});
    if (r.rows() == 0) return std::nullopt;
    return User{r.i64(0, 0), r.text(0, 1), r.text(0, 2), r.i64(0, 3)};
  }

  void delete_session(const std::string& token_hash) override {
    auto c = lease();
    c->exec("DELETE FROM sessions WHERE token_hash = $1", {P::bytes(token_hash)});
  }

  std::optional<Snapshot> get_snapshot(std::int64_t user_id) override {
    auto c = lease();
    // The binary format applies to every column, so the numbers are cast to text to arrive as
    // digits that stoll can read. With no current version the join gives no row.
    auto r = c->exec(
        "SELECT v.data, v.created_ms::text, v.id::text FROM users u "
        "JOIN snapshot_versions v ON v.id = u.current_version WHERE u.id = $1",
        {num(user_id)}, true);
    if (r.rows() == 0) return std::nullopt;
    return Snapshot{r.text(0, 0), std::stoll(r.text(0, 1)), std::stoll(r.text(0, 2))};
  }

  SnapshotStamp put_snapshot(std::int64_t user_id, const std::string& data, std::int64_t now, int keep) override {
    auto c = lease();
    Tx tx(*c);
    SnapshotStamp stamp = insert_current(*c, user_id, data, now);
    // The current copy is in the same table, hence keep + 1: with keep 10, eleven rows remain.
    prune(*c, user_id, keep + 1);
    tx.commit();
    return stamp;
  }

  bool delete_snapshot(std::int64_t user_id, int keep) override {
    auto c = lease();
    Tx tx(*c);
    // Only the pointer is cleared; the row itself becomes history. The prune then uses keep
    // without the extra one, so with keep 0 no row is left.
    auto r = c->exec("UPDATE users SET current_version = NULL WHERE id = $1 AND current_version IS NOT NULL",
                     {num(user_id)});
    bool had = r.affected() > 0;
    prune(*c, user_id, keep);
    tx.commit();
    return had;
  }

  std::vector<SnapshotVersion> list_versions(std::int64_t user_id) override {
    auto c = lease();
    // No id is -1, so an account without a current copy gets false rather than NULL, and the cast
    // to int gives the digits that i64 can parse.
    auto r = c->exec(
        "SELECT v.id, v.created_ms, octet_length(v.data), (v.id = coalesce(u.current_version, -1))::int "
        "FROM snapshot_versions v JOIN users u ON u.id = v.user_id WHERE v.user_id = $1 ORDER BY v.id DESC",
        {num(user_id)});
    std::vector<SnapshotVersion> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.i64(i, 0), r.i64(i, 1), r.i64(i, 2), r.i64(i, 3) != 0});
    return out;
  }

  std::optional<std::int64_t> restore_version(std::int64_t user_id, std::int64_t version_id, std::int64_t now,
                                              int keep) override {
    auto c = lease();
    Tx tx(*c);
    // The user_id condition keeps an account from restoring another account's version.
    auto r = c->exec("SELECT data FROM snapshot_versions WHERE id = $1 AND user_id = $2",
                     {num(version_id), num(user_id)}, true);
    if (r.rows() == 0) return std::nullopt;
    // The old row is left as it is; its bytes go into a new row with a new id and time.
    SnapshotStamp stamp = insert_current(*c, user_id, r.text(0, 0), now);
    prune(*c, user_id, keep + 1);
    tx.commit();
    return stamp.updated_ms;
  }

  void add_event(const std::string& body, std::int64_t now) override {
    auto c = lease();
    c->exec("INSERT INTO events(received_ms, body) VALUES($1, $2)", {num(now), txt(body)});
  }

 private:
  typename ConnectionPool<Conn>::Lease lease() { return pool_.lease(); }

  // Must run inside the caller's transaction, since the row lock lasts only until that ends.
  static SnapshotStamp insert_current(Conn& c, std::int64_t user_id, const std::string& data, std::int64_t now) {
    // The row lock orders concurrent uploads of one account.
    auto u = c.exec("SELECT id FROM users WHERE id = $1 FOR UPDATE", {num(user_id)});
    if (u.rows() != 1) throw StorageError("no such account");
    auto last = c.exec("SELECT coalesce(max(created_ms), 0) FROM snapshot_versions WHERE user_id = $1", {num(user_id)});
    // Keeps times rising even if the clock steps back: with a last stamp of 5000 and now 4990, the
    // new one is 5001.
    std::int64_t stamp = std::max(now, last.i64(0, 0) + 1);
    auto r = c.exec("INSERT INTO snapshot_versions(user_id, data, created_ms) VALUES($1, $2, $3) RETURNING id",
                    {num(user_id), P::bytes(data), num(stamp)});
    std::int64_t id = r.i64(0, 0);
    c.exec("UPDATE users SET current_version = $1 WHERE id = $2", {num(id), num(user_id)});
    return {id, stamp};
  }

  // Keeps the keep highest ids. No foreign key guards current_version, so callers must first
  // insert the new row or clear the pointer.
  static void prune(Conn& c, std::int64_t user_id, int keep) {
    c.exec(
        "DELETE FROM snapshot_versions WHERE user_id = $1 AND id NOT IN "
        "(SELECT id FROM snapshot_versions WHERE user_id = $1 ORDER BY id DESC LIMIT $2)",
        {num(user_id), num(keep)});
  }

  static void migrate(Conn& c) {
    Tx tx(c);
    // The lock lasts until the transaction ends. A second server waits here, then reads the
    // versions the first has recorded and finds nothing left to run.
    c.exec("SELECT pg_advisory_xact_lock(874620113)");
    c.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
    std::int64_t have = c.exec("SELECT coalesce(max(version), 0) FROM schema_migrations").i64(0, 0);
    std::int64_t n = static_cast<std::int64_t>(std::size(kMigrations));
    // On an empty database have is 0, so the loop starts with kMigrations[0] and records it as
    // version 1; on the next start that entry is skipped.
    for (std::int64_t v = have + 1; v <= n; ++v) {
      c.exec(kMigrations[v - 1]);
      c.exec(
          "INSERT INTO schema_migrations(version, applied_ms) "
          "VALUES($1, (extract(epoch from now()) * 1000)::bigint)",
          {num(v)});
    }
    tx.commit();
  }

  ConnectionPool<Conn> pool_{[](Conn& c) { c.reset_if_broken(); }};
};

}  // namespace

std::unique_ptr<Storage> open_postgres(const std::string& url, int connections) {
  return std::make_unique<PostgresStorage>(url, connections);
}

}  // namespace veskora::server
