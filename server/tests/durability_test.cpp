// Acknowledged uploads survive a hard kill, and parallel clients leave one
// consistent current copy with every upload in the history.
#include <signal.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "backend.h"

using nlohmann::json;
using vt::http;

namespace {

// Builds the header that carries the session token issued at registration.
std::string bearer(const std::string& t) { return "Authorization: Bearer " + t; }

// Reads back the number that snapshot_json put into the first note's id, so "n17" gives 17. A null
// snapshot has no note to read, so rule null out first.
int marker_of(const json& snapshot) {
  std::string id = snapshot["notes"][0]["id"];
  return std::stoi(id.substr(1));
}

class Durability : public BackendTest {
 protected:
  // VERSION UPLOADED BYTES STATE rows of the admin listing, newest first.
  std::vector<std::pair<std::string, std::string>> versions(const std::string& email) {
    // Lists through the command line, not HTTP, so the history is checked apart from the server
    // that wrote it.
    auto args = storage_args();
    args.insert(args.begin(), {"snapshot", "list", "--email", email});
    int code = -1;
    std::string out = vt::run_server_command(args, &code);
    EXPECT_EQ(code, 0) << out;
    std::vector<std::pair<std::string, std::string>> rows;
    // Captures the stamp and the state of a row. The heading has no digits and cannot match, so
    // only real versions are counted.
    std::regex row(R"((\d+)\s+(\S+Z)\s+\d+\s+(current|history))");
    for (std::sregex_iterator it(out.begin(), out.end(), row), end; it != end; ++it)
      rows.emplace_back((*it)[2], (*it)[3]);
    return rows;
  }
};

TEST_P(Durability, KillDuringUploadsKeepsTheLastAcknowledged) {
  auto s = start({"--history", "1000"});
  if (!s) GTEST_SKIP() << skipped;
  std::string token = vt::register_user(s->base(), "d@example.com");
  std::string base = s->base();

  std::atomic<int> acked{0};
  std::atomic<bool> stop{false}, ended{false};
  std::thread uploader([&] {
    for (int i = 1; !stop; ++i) {
      // The body depends on i alone, so the whole document can be rebuilt later from its marker.
      auto r =
          http("PUT", base + "/api/snapshot", "{\"data\":" + vt::snapshot_json(i, 64 * 1024) + "}", {bearer(token)});
      // Leaving at the first failure keeps acked free of gaps, so at most one upload, acked + 1,
      // can be stored without an answer.
      if (r.status != 200) break;
      acked = i;
    }
    // Frees the main thread from its wait when uploads fail before 25 are acknowledged.
    ended = true;
  });
  while (acked < 25 && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (ended) {
    // FAIL returns from the test, and destroying a thread that is still joinable would terminate
    // the process.
    uploader.join();
    FAIL() << "uploads failed before the kill";
  }
  // Gives the next upload time to get under way, so that the kill can land in the middle of it.
  std::this_thread::sleep_for(std::chrono::microseconds(1500));
  s->signal(SIGKILL);
  EXPECT_EQ(s->wait_exit(), 128 + SIGKILL);
  stop = true;
  uploader.join();
  // Read after the join, when the uploader can no longer change it.
  int final_acked = acked;  // uploads after the kill got no answer

  auto again = start({"--history", "1000"});
  // Uses the token from before the kill, so the session has to survive too.
  auto got = http("GET", again->base() + "/api/snapshot", "", {bearer(token)});
  ASSERT_EQ(got.status, 200);
  auto body = json::parse(got.body);
  ASSERT_FALSE(body["data"].is_null());
  int marker = marker_of(body["data"]);
  // The stored copy is the last acknowledged one, or the one whose answer the
  // kill cut off; never an older one, never a torn one.
  EXPECT_TRUE(marker == final_acked || marker == final_acked + 1) << marker << " vs " << final_acked;
  EXPECT_EQ(body["data"], json::parse(vt::snapshot_json(marker, 64 * 1024)));
  // A stored but unanswered upload adds a row: 30 acknowledged uploads may list as 30 or 31.
  EXPECT_GE(versions("d@example.com").size(), static_cast<std::size_t>(final_acked));
}

TEST_P(Durability, ParallelClientsLeaveOneConsistentCopyAndFullHistory) {
  auto s = start({"--history", "1000"});
  if (!s) GTEST_SKIP() << skipped;
  std::string base = s->base();
  std::string token = vt::register_user(base, "c@example.com");
  constexpr int kWriters = 6, kEach = 8;
  std::set<int> written;
  std::mutex mu;
  std::atomic<int> bad_reads{0}, failed_puts{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Markers never collide: writer 0 uses 1 to 8 and writer 5 uses 501 to 508.
        int m = w * 100 + i + 1;
        auto r = http("PUT", base + "/api/snapshot", "{\"data\":" + vt::snapshot_json(m, 2000) + "}", {bearer(token)});
        if (r.status != 200) ++failed_puts;
        // Taken after the request, so the lock guards the set without putting the uploads in
        // sequence.
        std::lock_guard lock(mu);
        written.insert(m);
      }
    });
  for (int rd = 0; rd < 3; ++rd)
    threads.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        auto r = http("GET", base + "/api/snapshot", "", {bearer(token)});
        // Parses without exceptions, because one escaping a thread would end the whole test
        // process.
        auto j = json::parse(r.body, nullptr, false);
        if (r.status != 200 || j.is_discarded()) {
          ++bad_reads;
          continue;
        }
        // Null is a valid answer until the first upload lands. After that, a mix of two uploads
        // would differ from the document rebuilt from its marker.
        if (!j["data"].is_null() && j["data"] != json::parse(vt::snapshot_json(marker_of(j["data"]), 2000)))
          ++bad_reads;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed_puts, 0);
  EXPECT_EQ(bad_reads, 0);

  auto final = json::parse(http("GET", base + "/api/snapshot", "", {bearer(token)}).body);
  EXPECT_EQ(written.count(marker_of(final["data"])), 1u);
  auto rows = versions("c@example.com");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kWriters * kEach));
  EXPECT_EQ(rows.front().second, "current");
  EXPECT_EQ(final["updated_at"], rows.front().first);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].second, "history");
    // Compares text, which follows time as long as the stamps share one fixed-width format.
    EXPECT_LT(rows[i].first, rows[i - 1].first) << "stamps must rise with every upload";
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, Durability, ::testing::Values("sqlite", "postgres"), backend_name);

}  // namespace
