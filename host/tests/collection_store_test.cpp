/*
 * Tests the stored collection at two levels: CollectionStore directly, mostly on a real file, and
 * the store commands reached through a CommandTable. A commit takes entries to put and keys to
 * delete and applies them as one unit; a load returns everything. The read command instead streams
 * framed entries through a file descriptor to the shell, where a fake page decodes them and
 * answers. The command tests share one process-wide store, so each must configure it before
 * calling a handler.
 */
#include "collection_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "commands.h"
#include "framed_entries.h"
#include "shell.h"
#include "store_commands.h"

namespace {

namespace fs = std::filesystem;
using veskora::CollectionStore;
using veskora::Entry;

class CollectionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own directory; whatever an earlier run
    // left there is removed next.
    dir = fs::temp_directory_path() / ("veskora-store-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // Neither directory is created here, so opening the store has to create the missing parents.
    path = (dir / "nested" / "collection.sqlite3").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Lets tests compare contents without depending on the order in which load returns them.
  static std::map<std::string, std::string> as_map(const std::vector<Entry>& entries) {
    return {entries.begin(), entries.end()};
  }

  fs::path dir;
  std::string path;
};

TEST_F(CollectionStoreTest, CommitsPutsAndDeletesAndKeepsThemAcrossReopening) {
  {
    CollectionStore store(path);
    ASSERT_EQ(store.load()->size(), 0u);
    // commit returns an error text or nothing, so a false result means success. The commit below
    // also deletes a key that was never stored, which is not an error.
    ASSERT_FALSE(store.commit({{"v", "1"}, {"r/n/a", "{\"t\":\"a\"}"}, {"r/n/b", "b"}}, {}));
    // a delete and a put of the same key in one commit: the put wins
    ASSERT_FALSE(store.commit({{"r/n/a", "{\"t\":\"A\"}"}, {"r/n/b", "again"}}, {"r/n/b", "r/n/missing"}));
  }
  CollectionStore reopened(path);
  auto entries = reopened.load();
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(as_map(*entries),
            (std::map<std::string, std::string>{{"v", "1"}, {"r/n/a", "{\"t\":\"A\"}"}, {"r/n/b", "again"}}));
}

TEST_F(CollectionStoreTest, KeepsTextsExactlyWhateverTheirSizeAndCharacters) {
  CollectionStore store(path);
  // 8 << 20 is 8388608 bytes; the tail adds UTF-8 characters of three and four bytes.
  std::string big(8 << 20, 'x');
  big += "data:image/png;base64,\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x90\x9d";
  ASSERT_FALSE(store.commit({{"r/n/big", big}, {"r/n/empty", ""}}, {}));
  auto entries = as_map(*store.load());
  EXPECT_EQ(entries["r/n/big"], big);
  EXPECT_EQ(entries["r/n/empty"], "");
}

TEST_F(CollectionStoreTest, ReportsADirectoryItCannotCreate) {
  // The kernel allows no new directories under /proc, not even for root. The constructor does not
  // report this; load and commit do.
  CollectionStore store("/proc/veskora-cannot-be-here/collection.sqlite3");
  auto loaded = store.load();
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().empty());
  EXPECT_TRUE(store.commit({{"v", "1"}}, {}).has_value());
}

// A child commits generation after generation (every entry of a commit
// carries its generation) and is killed at some moment; the file must then
// hold exactly one generation.
TEST_F(CollectionStoreTest, AKillLeavesEachCommitWhollyThereOrWhollyAbsent) {
  for (int round = 0; round < 4; ++round) {
    fs::remove_all(dir);
    // Forked while this process has no store open, as an SQLite connection must not be carried
    // across a fork.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CollectionStore store(path);
      std::string pad(20000, 'p');
      for (int gen = 1;; ++gen) {
        std::vector<Entry> puts;
        // Generation 12 stores values such as "12ppp...". Two hundred of them make about 4 MB per
        // commit, which gives the kill a good chance of landing inside one.
        for (int i = 0; i < 200; ++i) puts.emplace_back("r/c/" + std::to_string(i), std::to_string(gen) + pad);
        // _exit keeps the child from running the test framework's own shutdown. The normal exit
        // also makes the WIFSIGNALED check in the parent fail, so a commit error is not mistaken
        // for a kill.
        if (store.commit(puts, {})) ::_exit(2);
      }
    }
    // The waits are 150, 220, 290 and 360 ms, so the rounds interrupt the writer at different
    // points.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";

    CollectionStore store(path);
    auto entries = store.load();
    ASSERT_TRUE(entries) << entries.error();
    if (entries->empty()) continue;  // killed before its first commit
    // Every generation reuses the same 200 keys, so later commits replace entries and the count
    // stays fixed.
    ASSERT_EQ(entries->size(), 200u);
    std::set<std::string> generations;
    // The digits before the first 'p' are the generation; a mix of two commits would leave more
    // than one value in the set.
    for (const auto& [k, v] : *entries) generations.insert(v.substr(0, v.find('p')));
    EXPECT_EQ(generations.size(), 1u) << "a commit was torn";
  }
}

// Does not override send_entries, so a read through it gets the base class's behaviour, which the
// read test expects to fail.
class NullShell : public veskora::Shell {
 public:
  void emit(const std::string&, const std::string&, const nlohmann::json&) override {}
  void post_to_ui(std::function<void()> fn) override { fn(); }
  void run_on_ui(const std::function<void()>& fn) override { fn(); }
  bool window_exists(const std::string&) override { return false; }
  void show_window(const std::string&, bool) override {}
  void hide_window(const std::string&) override {}
  void destroy_window(const std::string&) override {}
  std::optional<std::string> create_window(const veskora::WindowSpec&) override { return std::nullopt; }
};

TEST(StoreCommands, CommitAndLoadThroughTheTableAndRefuseMalformedPairsWhole) {
  veskora::CommandTable table;
  veskora::register_store_commands(table);
  // SQLite's name for a database held in memory: it starts empty and leaves no file.
  veskora::configure_collection_store(":memory:");
  NullShell shell;
  veskora::CaptureState capture;
  veskora::UpdateState update;
  veskora::CommandContext ctx{shell, capture, update};
  const auto* commit = table.find("store_commit");
  const auto* load = table.find("store_load");
  ASSERT_TRUE(commit && load);
  using nlohmann::json;
  // The argument check refuses puts that are not an array. The calls below go straight to the
  // handler, which has to examine the pairs itself.
  EXPECT_TRUE(veskora::CommandTable::check_args(*commit, {{"puts", "x"}, {"deletes", json::array()}}));

  // json::array is spelled out because nlohmann may read nested braces of string pairs as an
  // object.
  auto pair = [](json k, json v) { return json::array({std::move(k), std::move(v)}); };
  auto args = [](json puts, json deletes) { return json{{"puts", std::move(puts)}, {"deletes", std::move(deletes)}}; };
  auto ok = commit->handler(args(json::array({pair("v", "1"), pair("u", "{}")}), json::array()), ctx);
  ASSERT_TRUE(ok.ok) << ok.error;
  // one bad pair refuses the whole commit: "a" is not written either
  for (const json& bad : {args(json::array({pair("a", "1"), pair("k", 1)}), json::array()),
                          args(json::array({pair("a", "1"), json::array({"k"})}), json::array()),
                          args(json::array({pair("a", "1")}), json::array({"u", 7}))}) {
    auto outcome = commit->handler(bad, ctx);
    EXPECT_FALSE(outcome.ok) << bad.dump();
    EXPECT_NE(outcome.error.find("store_commit"), std::string::npos);
  }
  auto loaded = load->handler(json::object(), ctx);
  ASSERT_TRUE(loaded.ok);
  auto entries = loaded.value["entries"];
  std::sort(entries.begin(), entries.end());
  // "u" is still there although one refused commit asked to delete it, so the deletes of a bad
  // commit are dropped along with its puts.
  EXPECT_EQ(entries, json::array({pair("u", "{}"), pair("v", "1")}));
}

// The page's side of a read: takes the body on a thread of its own, as the
// web process does, then answers as `answer` says.
class PageShell final : public NullShell {
 public:
  // Passed to done as the page's verdict: empty means the read succeeded, a text is the reason it
  // failed.
  std::optional<std::string> answer;
  std::vector<Entry> got;
  std::optional<veskora::FramedEnd> end;

  ~PageShell() override {
    // The reader thread uses this object's fields, so it must finish before they are destroyed.
    if (reader_.joinable()) reader_.join();
  }
  void send_entries(std::uint64_t, int fd, double, std::function<void(std::optional<std::string>)> done) override {
    // One PageShell serves one read: assigning to a thread that is still joinable ends the
    // program.
    reader_ = std::thread([this, fd, done = std::move(done)] {
      end = veskora::read_framed_entries(veskora::fd_source(fd), [&](std::string_view k, std::string_view v) {
        got.emplace_back(k, v);
        return true;
      });
      ::close(fd);
      // Called last, once got and end are filled in, because the tests look at both after the
      // handler returns.
      done(answer);
    });
  }

 private:
  std::thread reader_;
};

TEST(StoreCommands, AReadHandsEveryEntryToThePageOrFailsWithWhy) {
  veskora::CommandTable table;
  veskora::register_store_commands(table);
  const auto* read = table.find("store_read");
  ASSERT_TRUE(read);
  veskora::CaptureState capture;
  veskora::UpdateState update;
  const nlohmann::json args{{"id", 1}};
  // Listed in key order, and later compared as a vector, so the order of arrival counts as well as
  // the contents.
  const std::vector<Entry> stored = {{"k/n/a", std::string(300000, 'n')}, {"o/n", "[\"a\"]"}, {"v", "2"}};

  veskora::configure_collection_store(":memory:");
  ASSERT_FALSE(veskora::collection_store().commit(stored, {}));
  {
    PageShell page;
    veskora::CommandContext ctx{page, capture, update};
    auto outcome = read->handler(args, ctx);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(page.got, stored);
    EXPECT_EQ(page.end, veskora::FramedEnd::Whole);
  }
  {
    PageShell page;
    // The body arrives whole here, yet the page's own answer still decides the outcome and is
    // passed on word for word.
    page.answer = "the page went away during the read";
    veskora::CommandContext ctx{page, capture, update};
    auto outcome = read->handler(args, ctx);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "the page went away during the read");
  }
  {
    NullShell nobody;
    veskora::CommandContext ctx{nobody, capture, update};
    EXPECT_FALSE(read->handler(args, ctx).ok) << "no page to take the entries";
  }
  // A store that cannot be read: the page's side sees a body without its end.
  veskora::configure_collection_store("/proc/veskora-cannot-be-here/collection.sqlite3");
  {
    PageShell page;
    veskora::CommandContext ctx{page, capture, update};
    auto outcome = read->handler(args, ctx);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(page.end, veskora::FramedEnd::Broken);
  }
  // Leaves the shared store usable, so that code run later in this process does not meet the
  // unreadable one.
  veskora::configure_collection_store(":memory:");
}

}  // namespace
