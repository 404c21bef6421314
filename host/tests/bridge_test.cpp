// The bridge protocol without a toolkit: what a page message must look like,
// who may send it, where it goes, and the reply the page script reads.
#include "bridge.h"

#include <gtest/gtest.h>

#include "shell.h"
#include "worker_pool.h"

namespace veskora {
namespace {

using nlohmann::json;

// Has the shape that make_nonce() is tested for below: 32 lowercase hex digits. The event script
// test spells this value out again in its expected text, so the two must change together.
constexpr char kNonce[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr char kPage[] = "veskora://app/index.html";

// Window operations land here, named by the sending window.
class WindowShell final : public Shell {
 public:
  std::vector<std::pair<std::uint64_t, WindowOp>> ops;
  // True is dark, false is light, and nullopt is what a null theme arrives as.
  std::vector<std::optional<bool>> themes;
  bool maximized = false;
  void emit(const std::string&, const std::string&, const json&) override {}
  void post_to_ui(std::function<void()> fn) override { fn(); }
  void run_on_ui(const std::function<void()>& fn) override { fn(); }
  bool window_exists(const std::string&) override { return true; }
  void show_window(const std::string&, bool) override {}
  void hide_window(const std::string&) override {}
  void destroy_window(const std::string&) override {}
  std::optional<std::string> create_window(const WindowSpec&) override { return std::nullopt; }
  void window_operation(std::uint64_t window, WindowOp op) override { ops.emplace_back(window, op); }
  bool window_maximized(std::uint64_t) override { return maximized; }
  void set_theme(std::optional<bool> dark) override { themes.push_back(dark); }
};

// Builds a valid envelope and lets the fields override it, so a row can replace the kind.
// message({}) passes a null json, on which update would throw; the is_object check turns that case
// into a message without a name.
std::string message(const json& fields) {
  json m = {{"nonce", kNonce}, {"kind", "command"}};
  if (fields.is_object()) m.update(fields);
  return m.dump();
}

// The bridge is built before SetUp fills the two tables, so these tests depend on it seeing
// entries added after its construction.
struct BridgeTest : ::testing::Test {
  WindowShell shell;
  CaptureState capture;
  UpdateState update;
  CommandTable commands, window_ops;
  WorkerPool pool{1};
  bridge::Bridge bridge{commands, window_ops, kNonce};
  // Counts runs of the echo handler, so a test can tell a refused call from one that ran and then
  // reported an error.
  int runs = 0;

  void SetUp() override {
    commands.add({"echo", {{"text", ArgType::String}}, RunOn::UiThread, [this](const json& a, CommandContext&) {
                    ++runs;
                    return Outcome::success(a.at("text"));
                  }});
    // Bytes ff and fe never occur in UTF-8, and e4 bd is a three-byte character cut short after
    // two.
    commands.add({"bytes", {}, RunOn::UiThread, [](const json&, CommandContext&) {
                    // What a command might hand back from the outside world.
                    return Outcome::failure(std::string("bad \xff\xfe tail \xe4\xbd"));
                  }});
    commands.add({"later", {}, RunOn::Worker, [](const json&, CommandContext&) { return Outcome::success(7); }});
    register_window_operations(window_ops);
  }

  // Passes one raw message through the bridge and gives back its parsed reply. Exactly one reply
  // is expected. With none, the result is a null json, so the caller's comparison fails too
  // instead of reading an empty vector.
  json send(const std::string& raw, const char* sender = kPage, std::uint64_t window = 3) {
    CommandContext ctx{shell, capture, update, window};
    std::vector<std::string> replies;
    bridge.handle(raw, sender, ctx, pool, [&](std::string r) { replies.push_back(std::move(r)); });
    // Worker calls hop back through post_to_ui, which this shell runs at once.
    for (int i = 0; replies.empty() && i < 500; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(replies.size(), 1u) << raw;
    return replies.empty() ? json() : json::parse(replies[0]);
  }
};

TEST_F(BridgeTest, RefusesWhatDoesNotComeFromTheHostScriptOnAnAppPage) {
  struct Case {
    const char* what;
    std::string raw;
    const char* sender;
    const char* error;
  } cases[] = {
      {"foreign page", message({{"name", "echo"}, {"args", {{"text", "x"}}}}), "https://example.com/",
       "bridge refused: sender is not an app page"},
      {"look-alike origin", message({{"name", "echo"}, {"args", {{"text", "x"}}}}), "veskora://apple/",
       "bridge refused: sender is not an app page"},
      {"no page yet", message({{"name", "echo"}, {"args", {{"text", "x"}}}}), "",
       "bridge refused: sender is not an app page"},
      {"wrong nonce", json{{"nonce", "guess"}, {"kind", "command"}, {"name", "echo"}}.dump(), kPage,
       "bridge refused: not sent by the host's page script"},
      {"nonce not a string", json{{"nonce", 1}, {"kind", "command"}, {"name", "echo"}}.dump(), kPage,
       "bridge refused: not sent by the host's page script"},
      {"no nonce", json{{"kind", "command"}, {"name", "echo"}}.dump(), kPage,
       "bridge refused: not sent by the host's page script"},
      {"not JSON", "{\"nonce\":", kPage, "bridge refused: malformed message"},
      {"not an object", "[1,2]", kPage, "bridge refused: malformed message"},
      {"empty", "", kPage, "bridge refused: malformed message"},
      {"invalid UTF-8", "{\"nonce\":\"" + std::string(kNonce) + "\",\"kind\":\"command\",\"name\":\"ech\xff\"}", kPage,
       "bridge refused: malformed message"},
      {"unknown kind", message({{"kind", "event"}, {"name", "echo"}}), kPage, "bridge refused: malformed message"},
      {"name not a string", message({{"name", 5}}), kPage, "bridge refused: malformed message"},
      {"no name", message({}), kPage, "bridge refused: malformed message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send(c.raw, c.sender), (json{{"ok", false}, {"error", c.error}}));
  }
  // An error reply alone would not prove that nothing ran; these two checks do.
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(shell.ops.empty());
}

TEST_F(BridgeTest, CommandsAnswerValuesErrorsAndTheTableRejections) {
  // The fields are merged into a valid envelope by message(). Leaving out args counts as passing
  // no arguments: "later" still succeeds, while "echo" complains of its missing key and not of the
  // type of args.
  struct Case {
    json fields;
    json reply;
  } cases[] = {
      {{{"name", "echo"}, {"args", {{"text", "你好"}}}}, {{"ok", true}, {"value", "你好"}}},
      {{{"name", "later"}}, {{"ok", true}, {"value", 7}}},
      {{{"name", "echo"}, {"args", {{"text", 1}}}},
       {{"ok", false}, {"error", "invalid args for command echo: key text must be a string"}}},
      {{{"name", "echo"}}, {{"ok", false}, {"error", "invalid args for command echo: missing required key text"}}},
      {{{"name", "echo"}, {"args", "x"}},
       {{"ok", false}, {"error", "invalid args for command echo: expected an object of named arguments"}}},
      {{{"name", "no_such"}}, {{"ok", false}, {"error", "command no_such not found"}}},
      // Window operations are not commands, and commands are not window operations.
      {{{"name", "minimize"}}, {{"ok", false}, {"error", "command minimize not found"}}},
      {{{"kind", "window"}, {"name", "echo"}, {"args", {{"text", "x"}}}},
       {{"ok", false}, {"error", "window operation echo not found"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(send(message(c.fields)), c.reply) << c.fields;
  // Only the first row gets as far as the echo handler; the other echo rows are turned away before
  // it.
  EXPECT_EQ(runs, 1);
}

// The two stray bytes become one replacement character each, and the cut-off character becomes a
// single one, which makes three in all.
TEST_F(BridgeTest, AReplyWithInvalidUtf8IsShapedWithReplacementCharacters) {
  EXPECT_EQ(send(message({{"name", "bytes"}})),
            (json{{"ok", false}, {"error", "bad \xEF\xBF\xBD\xEF\xBF\xBD tail \xEF\xBF\xBD"}}));
  Outcome raw = Outcome::success(json(std::string("\xc3(")));
  EXPECT_EQ(bridge::encode_reply(raw), R"({"ok":true,"value":"\ufffd("})");
}

TEST_F(BridgeTest, WindowOperationsActOnTheSendingWindow) {
  // Window 42 differs from the default 3 of send(), so the recorded ids show that the sender's own
  // window was used.
  auto op = [&](const char* name, json args = json::object()) {
    return send(message({{"kind", "window"}, {"name", name}, {"args", args}}), kPage, 42);
  };
  const json done{{"ok", true}, {"value", nullptr}};
  EXPECT_EQ(op("start_dragging"), done);
  EXPECT_EQ(op("minimize"), done);
  EXPECT_EQ(op("toggle_maximize"), done);
  EXPECT_EQ(op("close"), done);
  using P = std::pair<std::uint64_t, WindowOp>;
  EXPECT_EQ(shell.ops, (std::vector<P>{{42, WindowOp::StartDragging},
                                       {42, WindowOp::Minimize},
                                       {42, WindowOp::ToggleMaximize},
                                       {42, WindowOp::Close}}));
  shell.maximized = true;
  EXPECT_EQ(op("is_maximized"), (json{{"ok", true}, {"value", true}}));

  EXPECT_EQ(op("set_theme", {{"theme", "dark"}}), done);
  EXPECT_EQ(op("set_theme", {{"theme", "light"}}), done);
  EXPECT_EQ(op("set_theme", {{"theme", nullptr}}), done);
  EXPECT_EQ(shell.themes, (std::vector<std::optional<bool>>{true, false, std::nullopt}));
  // "sepia" has the right type and is refused for its value, while 1 below is already refused by
  // the argument type check, hence the different wording of the two errors.
  EXPECT_EQ(op("set_theme", {{"theme", "sepia"}}),
            (json{{"ok", false}, {"error", "invalid args for set_theme: theme must be light, dark or null"}}));
  EXPECT_EQ(op("set_theme", {{"theme", 1}}),
            (json{{"ok", false}, {"error", "invalid args for command set_theme: key theme must be a string or null"}}));
  // Still the three themes set above, so neither refused value reached the shell.
  EXPECT_EQ(shell.themes.size(), 3u);
}

TEST_F(BridgeTest, EventScriptCarriesOnlyJsonEncodedData) {
  // Pasted in raw, this payload would close the string and call alert. Encoded, its quote becomes
  // \" and U+2028, which older JavaScript treats as a line end inside a string, becomes an escape.
  std::string script = bridge.event_script("ocr-result", json("\");alert(1);//\u2028"));
  EXPECT_EQ(script,
            "(function(f){if(typeof f==='function')f(\"ocr-result\",\"\\\");alert(1);//\\u2028\");})"
            "(window[\"__veskora_emit_0f1e2d3c4b5a69788796a5b4c3d2e1f0\"]);");
  // Invalid UTF-8 in a payload is replaced, not thrown.
  EXPECT_NE(bridge.event_script("ocr-result", json(std::string("a\xff"))).find("a\\ufffd"), std::string::npos);
}

TEST(BridgeNonce, IsFreshHex) {
  std::string a = bridge::make_nonce(), b = bridge::make_nonce();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A constant would pass the length and alphabet checks, so two calls are compared as well.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace veskora
