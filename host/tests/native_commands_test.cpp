// ocr_image and collect_url as the bridge runs them: argument checks, the
// worker, and the JSON they answer with.
#include <gtest/gtest.h>

#include <future>

#include "commands.h"
#include "shell.h"
#include "support/http_server.h"
#include "support/render.h"
#include "veskora/base64.h"
#include "worker_pool.h"

namespace {

using nlohmann::json;
using veskora::Outcome;

// Runs every post at once on the posting thread, so the tests need no main loop, and a reply may
// arrive on a pool thread.
class InlineShell final : public veskora::Shell {
 public:
  void emit(const std::string&, const std::string&, const json&) override {}
  void post_to_ui(std::function<void()> fn) override { fn(); }
  void run_on_ui(const std::function<void()>& fn) override { fn(); }
  bool window_exists(const std::string&) override { return false; }
  void show_window(const std::string&, bool) override {}
  void hide_window(const std::string&) override {}
  void destroy_window(const std::string&) override {}
  std::optional<std::string> create_window(const veskora::WindowSpec&) override { return std::nullopt; }
};

struct NativeCommands : ::testing::Test {
  InlineShell shell;
  veskora::CaptureState capture;
  veskora::UpdateState update;
  veskora::CommandContext ctx{shell, capture, update};
  veskora::CommandTable table;
  // Declared last and therefore destroyed first, before the table, context and shell that its jobs
  // may still use.
  veskora::WorkerPool pool{2};

  void SetUp() override { veskora::register_commands(table); }

  // Blocks until the reply callback fulfils the promise, whichever thread it runs on. The promise
  // accepts one value only, so a second reply would make set_value throw. A command that never
  // replied would block here for good.
  Outcome call(const std::string& name, const json& args) {
    std::promise<Outcome> done;
    auto result = done.get_future();
    table.dispatch(name, args, ctx, pool, [&](Outcome o) { done.set_value(std::move(o)); });
    return result.get();
  }
};

TEST_F(NativeCommands, AreRegisteredAsWorkerCommandsWithOneStringArgument) {
  // The first pair names its type so that the braced list can be deduced; the second converts to
  // it.
  for (auto [name, arg] : {std::pair{"ocr_image", "image"}, {"collect_url", "url"}}) {
    const veskora::Command* command = table.find(name);
    // Stops the test here, since the lines below dereference the pointer.
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->run_on, veskora::RunOn::Worker) << name;
    ASSERT_EQ(command->args.size(), 1u);
    EXPECT_EQ(command->args[0].name, arg);
    EXPECT_EQ(command->args[0].type, veskora::ArgType::String);
  }
}

// Each failing case stops at a different stage: base64 with a space in it fails to decode, a data
// URL without a comma fails to parse, and a wrong or missing argument is caught by the table's own
// check.
TEST_F(NativeCommands, OcrImageAnswersTextOrItsErrorText) {
  // A real rendered picture, so the first case goes through base64, image decoding and
  // recognition.
  std::string png = veskora::testing::render({"Bridge call", 32});
  struct Case {
    json args;
    bool ok;
    std::string want;  // the text, or the start of the error
  } cases[] = {
      {{{"image", "data:image/png;base64," + veskora::base64::encode(png)}}, true, "Bridge call"},
      {{{"image", "data:image/png;base64,AAA A"}}, false, "图片解码失败: "},
      {{{"image", "data:image/png;base64"}}, false, "图片解析失败: "},
      {{{"image", 42}}, false, "invalid args for command ocr_image: key image must be a string"},
      {json::object(), false, "invalid args for command ocr_image: missing required key image"},
  };
  for (const auto& c : cases) {
    Outcome got = call("ocr_image", c.args);
    // The arguments are cut to 60 characters because a whole encoded picture would swamp the
    // message.
    ASSERT_EQ(got.ok, c.ok) << c.args.dump().substr(0, 60) << " → " << got.error;
    // A success must match exactly; an error is compared only over the length of the expected
    // start, so details may follow it.
    if (c.ok) EXPECT_EQ(got.value, c.want);
    else EXPECT_EQ(got.error.substr(0, c.want.size()), c.want);
  }
}

TEST_F(NativeCommands, CollectUrlAnswersAPageContentObject) {
  veskora::testing::HttpServer server([](const veskora::testing::HttpRequest& r, veskora::testing::HttpConnection& c) {
    // Sends /old on to /new; any other target gets the page. The cast to void lets this branch
    // return without giving the lambda a value to return.
    if (r.target == "/old") return (void)c.send_head(301, "Moved Permanently", {"Location: /new"}, 0);
    std::string body = "<p>页面</p>";
    c.send_head(200, "OK", {"Content-Type: text/html; charset=utf-8"}, body.size());
    c.send(body);
  });
  Outcome got = call("collect_url", {{"url", server.url("/old")}});
  ASSERT_TRUE(got.ok) << got.error;
  // The final URL must be the one reached after the redirect, not the one asked for.
  EXPECT_EQ(got.value, (json{{"html", "<p>页面</p>"},
                             {"finalUrl", server.url("/new")},
                             {"contentType", "text/html; charset=utf-8"}}));
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // The first request is the one for /old, so the agent name is sent from the start and not only
  // after a redirect.
  EXPECT_EQ(requests[0].headers["user-agent"], std::string("VeskoraBot/1.0 (+") + VESKORA_SITE_URL + ")");

  // A scheme other than http or https is refused, and the error names the scheme it received.
  Outcome refused = call("collect_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "仅支持 http/https，收到: file");
}

}  // namespace
