/*
 * Checks how a command table validates, routes and answers calls made by name with JSON arguments.
 * The fixture registers four small commands, three for the UI thread and one for a worker, and
 * sends each call through dispatch with a one-thread pool. The test thread plays the main loop: it
 * drains the shell's queue until the reply callback delivers an outcome. A counter raised inside
 * handlers shows whether a rejected call got as far as running one. The last test leaves the
 * fixture and inspects the commands the host really registers.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <deque>

#include "shell.h"
#include "worker_pool.h"

namespace {

using nlohmann::json;
using veskora::ArgType;
using veskora::Command;
using veskora::CommandTable;
using veskora::Outcome;
using veskora::RunOn;

// Records UI-thread posts so a test can run them as the main loop would.
class QueueShell final : public veskora::Shell {
 public:
  std::mutex mutex;
  // Guarded by mutex, since a post can come from a pool thread while the test thread drains.
  std::deque<std::function<void()>> queue;
  void emit(const std::string&, const std::string&, const json&) override {}
  void post_to_ui(std::function<void()> fn) override {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(fn));
  }
  // Runs at once on the calling thread and bypasses the queue, so it needs no draining.
  void run_on_ui(const std::function<void()>& fn) override { fn(); }
  bool window_exists(const std::string&) override { return false; }
  void show_window(const std::string&, bool) override {}
  void hide_window(const std::string&) override {}
  void destroy_window(const std::string&) override {}
  std::optional<std::string> create_window(const veskora::WindowSpec&) override { return std::nullopt; }
  // Runs the oldest post and returns false if there was none. The closure is moved out and the
  // lock dropped before it runs: a closure that posts again would otherwise lock this
  // non-recursive mutex twice on one thread.
  bool drain_one() {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) return false;
      fn = std::move(queue.front());
      queue.pop_front();
    }
    fn();
    return true;
  }
};

struct Fixture : ::testing::Test {
  QueueShell shell;
  veskora::CaptureState capture;
  veskora::UpdateState update;
  // Declared after the three members it is built from, because members are initialised in
  // declaration order.
  veskora::CommandContext ctx{shell, capture, update};
  CommandTable table;
  int runs = 0;

  void SetUp() override {
    table.add(
        {"echo_text", {{"text", ArgType::String}}, RunOn::UiThread, [this](const json& a, veskora::CommandContext&) {
           ++runs;
           return Outcome::success(a["text"]);
         }});
    // Taking empties the slot, so a second call without a new image in between gets the failure
    // text.
    table.add({"take_image", {}, RunOn::UiThread, [this](const json&, veskora::CommandContext& c) {
                 ++runs;
                 auto image = c.capture.pending_image.take();
                 return image ? Outcome::success(*image) : Outcome::failure("没有待识别的截图");
               }});
    table.add(
        {"slow_len", {{"image", ArgType::String}}, RunOn::Worker, [this](const json& a, veskora::CommandContext&) {
           ++runs;
           return Outcome::success(a["image"].get<std::string>().size());
         }});
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    table.add({"boom", {}, RunOn::UiThread, [](const json&, veskora::CommandContext&) -> Outcome {
                 throw std::runtime_error("bad state");
               }});
  }

  // Turns the callback-style dispatch into a blocking call. A reply given inside dispatch skips
  // the loop; any other is waited for by draining posts and sleeping 1 ms when the queue is empty.
  // A command that never replied would hang here rather than fail.
  Outcome call(const std::string& name, const json& args) {
    veskora::WorkerPool pool(1);
    std::optional<Outcome> got;
    table.dispatch(name, args, ctx, pool, [&](Outcome o) { got = std::move(o); });
    while (!got) {
      if (!shell.drain_one()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *got;
  }
};

// A null value counts as a wrong type, not as a missing key, and key names are case-sensitive:
// "Text" does not supply "text".
TEST_F(Fixture, ArgumentChecksRejectBeforeTheHandlerRuns) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"echo_text", json::object(), "invalid args for command echo_text: missing required key text"},
      {"echo_text", json{{"text", 5}}, "invalid args for command echo_text: key text must be a string"},
      {"echo_text", json{{"text", nullptr}}, "invalid args for command echo_text: key text must be a string"},
      {"echo_text", json{{"Text", "x"}}, "invalid args for command echo_text: missing required key text"},
      {"echo_text", json::array({"x"}), "invalid args for command echo_text: expected an object of named arguments"},
      {"echo_text", json("x"), "invalid args for command echo_text: expected an object of named arguments"},
      {"slow_len", json{{"image", json::object()}}, "invalid args for command slow_len: key image must be a string"},
  };
  for (const auto& c : cases) {
    Outcome o = call(c.command, c.args);
    EXPECT_FALSE(o.ok) << c.args;
    EXPECT_EQ(o.error, c.error);
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(Fixture, UnknownCommandIsRejectedAndChangesNothing) {
  // Put in place first so that the take at the end can show the rejected call left the state
  // alone.
  capture.pending_image.replace("png");
  Outcome o = call("start_captur", json::object());
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "command start_captur not found");
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(capture.pending_image.take(), std::optional<std::string>("png"));
}

TEST_F(Fixture, ValidCallsAnswerWithValuesOrErrorTexts) {
  // The extra key is ignored, not refused.
  EXPECT_EQ(call("echo_text", json{{"text", "你好"}, {"extra", 1}}).value, "你好");
  EXPECT_EQ(call("slow_len", json{{"image", "abcd"}}).value, 4);
  // Null arguments are accepted here, for a command that declares none.
  Outcome none = call("take_image", nullptr);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "没有待识别的截图");
  capture.pending_image.replace("img");
  EXPECT_EQ(call("take_image", json::object()).value, "img");
  EXPECT_FALSE(call("take_image", json::object()).ok) << "a take hands the value to one caller only";
}

TEST_F(Fixture, AThrowingHandlerBecomesAnErrorText) {
  Outcome o = call("boom", json::object());
  EXPECT_FALSE(o.ok);
  // Looks only for the exception's own text, leaving the wording around it free.
  EXPECT_NE(o.error.find("bad state"), std::string::npos);
}

TEST_F(Fixture, DuplicateNamesAreAProgrammingError) {
  // The name was already added by SetUp, so the second add must throw.
  EXPECT_THROW(table.add({"echo_text", {}, RunOn::UiThread, nullptr}), std::logic_error);
}

TEST(CommandRegistry, EveryRegisteredCommandIsSnakeCaseAndHasAHandler) {
  CommandTable table;
  veskora::register_commands(table);
  for (const auto& name : table.names()) {
    const Command* c = table.find(name);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(static_cast<bool>(c->handler)) << name;
    // Finding no character outside the set means lower-case letters and underscores only; a digit
    // would fail too.
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << name;
  }
}

}  // namespace
