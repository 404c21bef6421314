// The storage interface itself, on both back ends: what the HTTP tests cannot
// reach quickly (session expiry, uploads for a vanished account, history
// order) with the clock under the test's control.
#include <gtest/gtest.h>

#include "storage.h"
#include "support.h"

using namespace veskora::server;

namespace {

// Runs every test once per back end, each time on an empty store: a new directory for SQLite, a
// new schema for PostgreSQL.
class StorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      store = open_storage(dir.path, "", 2);
      return;
    }
    std::string why;
    std::string url = vt::postgres_url(&why);
    // A skip in SetUp also skips the test body, so the null store is never used.
    if (url.empty()) GTEST_SKIP() << "PostgreSQL unavailable: " << why;
    store = open_storage("", url, 2);
  }
  vt::TempDir dir;
  // Declared after dir and therefore destroyed first, so the store is closed before its directory
  // is removed.
  std::unique_ptr<Storage> store;
};

TEST_P(StorageTest, SessionsExpireAndAreRevocable) {
  auto user = store->create_user("s@example.com", "S", "hash", 1000);
  ASSERT_TRUE(user);
  EXPECT_FALSE(store->create_user("s@example.com", "Other", "hash2", 1001)) << "e-mail is unique";
  std::string h1(32, '\x01'), h2(32, '\x02');
  store->create_session(h1, user->id, 1000, 2000);
  store->create_session(h2, user->id, 1000, 5000);
  // A session is valid only while the time is below its deadline: 1999 still passes, 2000 does
  // not.
  EXPECT_TRUE(store->session_user(h1, 1999));
  EXPECT_FALSE(store->session_user(h1, 2000)) << "expired at its deadline";
  store->delete_session(h2);
  // This session would have lasted until 5000, so only the deletion can explain the refusal.
  EXPECT_FALSE(store->session_user(h2, 1500));
  EXPECT_FALSE(store->session_user(std::string(32, '\0'), 1500));
}

TEST_P(StorageTest, StampsRiseEvenWhenTheClockDoesNot) {
  auto user = store->create_user("c@example.com", "C", "hash", 1000);
  auto a = store->put_snapshot(user->id, "{\"v\":1}", 50000, 5);
  auto b = store->put_snapshot(user->id, "{\"v\":2}", 40000, 5);  // clock stepped back
  // The second upload is given 40000, yet its stamp must still come out above 50000.
  EXPECT_GT(b.updated_ms, a.updated_ms);
  EXPECT_GT(b.version, a.version);
  auto cur = store->get_snapshot(user->id);
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->data, "{\"v\":2}");
  EXPECT_EQ(cur->version, b.version);
  std::string h(32, '\x07');
  store->create_session(h, user->id, 0, 1LL << 60);
  EXPECT_EQ(store->session_user(h, 1)->current_version, b.version);
  EXPECT_TRUE(store->delete_snapshot(user->id, 5));
  EXPECT_FALSE(store->delete_snapshot(user->id, 5)) << "nothing left to delete";
  // With no current copy left, the version is reported as 0.
  EXPECT_EQ(store->session_user(h, 1)->current_version, 0);
  // Deleting only takes away the current mark, so both uploads stay in the history, newest first.
  // The text {"v":2} is 7 bytes.
  auto versions = store->list_versions(user->id);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_FALSE(versions[0].current);
  EXPECT_EQ(versions[0].bytes, 7);
}

TEST_P(StorageTest, UploadForAMissingAccountFailsAlone) {
  auto user = store->create_user("m@example.com", "M", "hash", 1000);
  EXPECT_THROW(store->put_snapshot(user->id + 999, "{}", 1, 5), StorageError);
  // The failed upload must not leave the store unusable, for example inside a broken transaction.
  EXPECT_NO_THROW(store->put_snapshot(user->id, "{}", 1, 5));
  // An unknown version is reported as false, not thrown.
  EXPECT_FALSE(store->restore_version(user->id, 123456, 2, 5));
  EXPECT_TRUE(store->list_versions(user->id + 999).empty());
}

INSTANTIATE_TEST_SUITE_P(Storage, StorageTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
