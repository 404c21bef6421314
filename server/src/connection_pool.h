#pragma once
// What both storage back ends share: a fixed pool of connections lent out
// one request at a time, and a transaction that rolls back unless committed.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace veskora::server {

template <class Conn>
class ConnectionPool {
 public:
  // on_return sees each connection as it comes back (a broken link is
  // reconnected there rather than lent out again).
  explicit ConnectionPool(std::function<void(Conn&)> on_return = {}) : on_return_(std::move(on_return)) {}

  void add(std::unique_ptr<Conn> conn) {
    std::lock_guard lock(mu_);
    free_.push_back(std::move(conn));
    cv_.notify_one();
  }

  class Lease {
   public:
    Lease(ConnectionPool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (pool_->on_return_) pool_->on_return_(*conn_);
      pool_->add(std::move(conn_));
    }
    Conn* operator->() { return conn_.get(); }
    Conn& operator*() { return *conn_; }

   private:
    ConnectionPool* pool_;
    std::unique_ptr<Conn> conn_;
  };

  // Waits until a connection is free.
  Lease lease() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !free_.empty(); });
    auto conn = std::move(free_.back());
    free_.pop_back();
    return Lease(this, std::move(conn));
  }

 private:
  std::function<void(Conn&)> on_return_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> free_;
};

// Begins on construction; commits on commit(), rolls back otherwise. Conn
// needs exec(const char*), throwing on failure.
template <class Conn>
class Transaction {
 public:
  explicit Transaction(Conn& conn, const char* begin = "BEGIN") : conn_(conn) { conn_.exec(begin); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (done_) return;
    try {
      conn_.exec("ROLLBACK");
    } catch (...) {
      // The connection is already unusable; its owner resets it.
    }
  }
  void commit() {
    conn_.exec("COMMIT");
    done_ = true;
  }

 private:
  Conn& conn_;
  bool done_ = false;
};

}  // namespace veskora::server
