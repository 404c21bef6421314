// The capture and update commands against a recording shell, a scripted
// screen and a local release server.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "capture_update_commands.h"
#include "commands.h"
#include "shell.h"
#include "support/http_server.h"
#include "support/release_fixture.h"
#include "veskora/base64.h"
#include "veskora/image.h"

namespace veskora {
namespace {

using nlohmann::json;

// Each answer comes from a public field that a test may change at any time, even from inside a
// running grab. An error field, when set, wins over the data beside it.
class ScriptedScreen final : public Screen {
 public:
  Expected<Point> pointer_result = Point{10, 10};
  std::vector<std::vector<Monitor>> layouts{{{0, 0, 40, 30}}};  // one per monitors() call, last repeats
  std::optional<std::string> grab_error;
  int monitor_calls = 0;
  std::optional<std::string> monitors_error;
  std::vector<Monitor> grabbed;
  std::function<void()> on_grab;  // runs inside a grab, once

  Expected<Point> pointer() override { return pointer_result; }
  Expected<std::vector<Monitor>> monitors() override {
    if (monitors_error) return Expected<std::vector<Monitor>>::failure(*monitors_error);
    // The counter is read before it grows and is clamped to the last layout: with two layouts,
    // call 0 gets the first and calls 1, 2 and so on get the second. The list must not be empty,
    // since size() - 1 would wrap. A call that fails through monitors_error does not advance the
    // counter.
    auto& layout = layouts[std::min<std::size_t>(monitor_calls++, layouts.size() - 1)];
    return layout;
  }
  Expected<image::Image> grab(const Monitor& m) override {
    grabbed.push_back(m);
    // The hook is moved out before it runs, so a grab started from inside the hook finds none and
    // does not recurse. It runs ahead of the grab_error check, which lets the hook decide whether
    // this very grab fails.
    if (auto hook = std::exchange(on_grab, nullptr)) hook();
    if (grab_error) return Expected<image::Image>::failure(*grab_error);
    image::Image img{m.width, m.height, 4, {}};
    img.pixels.resize(std::size_t(m.width) * m.height * 4);
    // Byte i holds i modulo 256, except that every fourth byte is 255, an opaque alpha. The second
    // pixel of the first row is therefore bytes 4, 5, 6 and 255, which a test can recognise after
    // encoding and decoding.
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i);
    return img;
  }
};

// Keeps the windows as a set of labels and logs every operation.
class RecordingShell final : public Shell {
 public:
  ScriptedScreen* scripted = nullptr;
  std::set<std::string> windows{"main"};
  std::vector<std::string> log;
  std::vector<WindowSpec> created;
  std::optional<std::string> create_error;
  std::vector<std::tuple<std::string, std::string, json>> events;

  void emit(const std::string& label, const std::string& event, const json& payload) override {
    events.emplace_back(label, event, payload);
  }
  // Posted work runs at once on the calling thread, so a test can check log and events as soon as
  // the command returns.
  void post_to_ui(std::function<void()> fn) override { fn(); }
  void run_on_ui(const std::function<void()>& fn) override { fn(); }
  // Only creating and destroying change the set. A hidden window still exists, so hiding main does
  // not make it count as missing.
  bool window_exists(const std::string& label) override { return windows.count(label) > 0; }
  void show_window(const std::string& label, bool focus) override {
    log.push_back("show " + label + (focus ? " focus" : ""));
  }
  void hide_window(const std::string& label) override { log.push_back("hide " + label); }
  void destroy_window(const std::string& label) override {
    windows.erase(label);
    log.push_back("destroy " + label);
  }
  std::optional<std::string> create_window(const WindowSpec& spec) override {
    // A refused creation returns before anything is recorded: no label, no spec and no log line.
    // The expected logs of failing starts rely on this.
    if (create_error) return create_error;
    windows.insert(spec.label);
    created.push_back(spec);
    log.push_back("create " + spec.label);
    return std::nullopt;
  }
  Screen* screen() override { return scripted; }
  // Atomic because the release server's request handler sets it while an install in progress may
  // be asking closing().
  std::atomic<bool> closed{false};
  bool closing() const override { return closed; }
};

struct Commands : ::testing::Test {
  ScriptedScreen screen;
  RecordingShell shell;
  CaptureState capture;
  UpdateState update;
  // Members are built in declaration order, so shell, capture and update must stay above the
  // context that is made from them.
  CommandContext ctx{shell, capture, update};
  CommandTable table;

  void SetUp() override {
    shell.scripted = &screen;
    // Both durations are zero so that the capture tests do not spend time on waits.
    register_capture_commands(table, CaptureTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
  }
  // Runs the argument check before the handler and turns a rejection into a failed Outcome, so
  // tests see bad arguments and handler errors in the same form. The name must be a registered
  // command.
  Outcome call(const std::string& name, const json& args = json::object()) {
    const Command* c = table.find(name);
    // EXPECT rather than ASSERT, because the ASSERT macros return void and cannot be used in a
    // function that returns an Outcome.
    EXPECT_TRUE(c) << name;
    if (auto rejection = CommandTable::check_args(*c, args)) return Outcome::failure(*rejection);
    return c->handler(args, ctx);
  }
};

// The rows follow the steps of a start. The first five fail before main is hidden and must leave
// the log empty; the last three fail after it, so main has to be hidden and then shown with focus.
TEST_F(Commands, StartCaptureFailsInOrderAndShowsMainAgainOnceHidden) {
  struct Case {
    const char* name;
    std::function<void(Commands&)> arrange;
    std::string error;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"pointer",
       [](Commands& t) { t.screen.pointer_result = Expected<Point>::failure("no pointer"); },
       "获取光标位置失败: no pointer",
       {}},
      {"enumeration", [](Commands& t) { t.screen.monitors_error = "no randr"; }, "枚举屏幕失败: no randr", {}},
      {"pointer on the right edge",
       [](Commands& t) {
         // A monitor at x 0 with width 40 covers columns 0 to 39, so 40 is the first column
         // outside it.
         t.screen.pointer_result = Point{40, 5};
       },
       "未找到光标所在屏幕",
       {}},
      {"pointer on the bottom edge",
       [](Commands& t) {
         // The same for rows: height 30 covers 0 to 29, and 30 lies outside.
         t.screen.pointer_result = Point{5, 30};
       },
       "未找到光标所在屏幕",
       {}},
      {"no main window", [](Commands& t) { t.shell.windows.clear(); }, "主窗口未找到", {}},
      {"monitor gone",
       [](Commands& t) {
         // The first enumeration finds the pointer's monitor at x 0; the next one lists only a
         // monitor at x 40. The chosen monitor is thus gone by the time it is looked up again,
         // after main was hidden.
         t.screen.layouts = {{{0, 0, 40, 30}}, {{40, 0, 40, 30}}};
       },
       "屏幕已断开",
       {"hide main", "show main focus"}},
      {"grab",
       [](Commands& t) { t.screen.grab_error = "BadMatch"; },
       "截屏失败: BadMatch",
       {"hide main", "show main focus"}},
      {"window creation",
       [](Commands& t) { t.shell.create_error = "no toolkit"; },
       "创建选区窗口失败: no toolkit",
       {"hide main", "show main focus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning a fresh value clears the errors, layouts and call counter of the row before, while
    // the object stays at the same address, so the pointer held by the shell remains valid.
    screen = ScriptedScreen{};
    // Needed on every row because the "no main window" row empties the set.
    shell.windows = {"main"};
    shell.log.clear();
    shell.create_error.reset();
    c.arrange(*this);
    Outcome o = call("start_capture");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(shell.log, c.log);
    EXPECT_FALSE(capture.pending_image.take()) << "no failure writes the capture state";
  }
}

TEST_F(Commands, StartCaptureGrabsTheMonitorUnderThePointerAndOpensTheWindowOverIt) {
  // The pointer sits on the first monitor's right edge, which belongs to the second.
  screen.layouts = {{{-100, 0, 100, 80}, {0, 0, 40, 30}, {40, 0, 24, 16}}};
  // The monitors cover columns -100 to -1, 0 to 39 and 40 to 63. Point (-1, 79) is the last column
  // and last row of the first, and (40, 0) is the first column of the third, so both ends of the
  // ranges are tried, negative origins included.
  for (const auto& [pointer, want] :
       {std::pair{Point{-1, 79}, Monitor{-100, 0, 100, 80}}, std::pair{Point{40, 0}, Monitor{40, 0, 24, 16}}}) {
    screen.pointer_result = pointer;
    screen.monitor_calls = 0;
    // The window set is not reset here, so the capture window opened in the first round is still
    // present in the second.
    shell.log.clear();
    shell.created.clear();
    Outcome o = call("start_capture");
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(o.value.is_null());
    ASSERT_EQ(shell.created.size(), 1u);
    const WindowSpec& w = shell.created[0];
    EXPECT_EQ(w.x, want.x);
    EXPECT_EQ(w.y, want.y);
    EXPECT_EQ(w.width, static_cast<int>(want.width));
    EXPECT_EQ(w.height, static_cast<int>(want.height));
    EXPECT_EQ(w.label, "capture");
    EXPECT_EQ(w.route, "/capture");
    EXPECT_EQ(w.title, "Veskora 截图识别");
    EXPECT_FALSE(w.decorated || w.shadow || w.resizable);
    EXPECT_TRUE(w.always_on_top && w.skip_taskbar);

    auto image = capture.pending_image.take();
    ASSERT_TRUE(image);
    // The pending image is text: base64 around an encoded picture. Both layers have to be undone
    // before size and pixels can be compared.
    auto png = base64::decode(*image);
    ASSERT_TRUE(png);
    auto decoded = image::decode(*png);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, want.width);
    EXPECT_EQ(decoded->height, want.height);
    EXPECT_EQ(decoded->channels, 4u);
    EXPECT_EQ(decoded->at(1, 0, 0), 4);  // pixels pass through unchanged
    EXPECT_EQ(decoded->at(1, 0, 3), 255);
  }
  // The second start found the first capture window and replaced it.
  EXPECT_EQ(shell.log,
            (std::vector<std::string>{"hide main", "destroy capture", "create capture", "show capture focus"}));
}

TEST_F(Commands, OverlappingStartsLetTheLastOneWin) {
  screen.layouts = {{{0, 0, 40, 30}, {40, 0, 24, 16}}};
  struct Case {
    const char* name;
    bool later_fails;
    std::vector<std::string> log;
    std::optional<uint32_t> picture_width;
  } cases[] = {
      // The earlier start is still grabbing when the later one opens its
      // window: the earlier one stops without a second window or a show of main.
      {"both succeed", false, {"hide main", "hide main", "create capture", "show capture focus"}, 24},
      // The later one fails after hiding main: it shows main again, and the
      // earlier one does not open a window over it.
      {"the later fails", true, {"hide main", "hide main", "show main focus"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell.windows = {"main"};
    shell.log.clear();
    shell.created.clear();
    // Layout calls are counted afresh for each row, although a single layout gives the same answer
    // every time.
    screen.monitor_calls = 0;
    // The earlier start sees the pointer on the monitor 40 wide, the later one on the monitor 24
    // wide, so the width of the stored picture tells whose grab was kept.
    screen.pointer_result = Point{1, 1};
    std::optional<Outcome> later;
    // Running the later start from inside the earlier one's grab fixes the interleaving on a
    // single thread: the earlier hides main, the later runs from start to end, then the earlier
    // resumes.
    screen.on_grab = [&] {
      screen.pointer_result = Point{41, 1};
      if (c.later_fails) screen.grab_error = "BadMatch";
      later = call("start_capture");
      // The error is cleared before control returns to the outer grab, which then succeeds. The
      // earlier start can therefore stop only because it was overtaken, not because its own grab
      // failed.
      screen.grab_error.reset();
    };
    Outcome earlier = call("start_capture");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->ok, !c.later_fails) << later->error;
    EXPECT_TRUE(earlier.ok) << "the earlier call is answered, not failed: " << earlier.error;
    EXPECT_EQ(shell.log, c.log);
    // Taking the picture also empties the slot, so a picture left from one row cannot satisfy the
    // next.
    auto image = capture.pending_image.take();
    EXPECT_EQ(image.has_value(), c.picture_width.has_value());
    if (image && c.picture_width) EXPECT_EQ(image::decode(*base64::decode(*image))->width, *c.picture_width);
  }
}

TEST_F(Commands, ImageIsHandedOutOnce) {
  EXPECT_EQ(call("request_capture_image").error, "没有待识别的截图");
  capture.pending_image.replace("first");
  // A second picture replaces one that nobody fetched; the slot holds the newest, not a queue.
  capture.pending_image.replace("second");
  Outcome o = call("request_capture_image");
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.value, "second");
  EXPECT_EQ(call("request_capture_image").error, "没有待识别的截图");
}

TEST_F(Commands, FinishAndCancel) {
  shell.windows = {"main", "capture"};
  // Empty text is still delivered as a result, and spaces and line breaks reach the page
  // untrimmed.
  for (const char* text : {"", "  spaced \n text  "}) {
    // Each finish destroys the capture window, so it has to be put back for the next text.
    shell.windows.insert("capture");
    shell.log.clear();
    shell.events.clear();
    EXPECT_TRUE(call("finish_capture", {{"text", text}}).ok);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"destroy capture", "show main focus"}));
    ASSERT_EQ(shell.events.size(), 1u);
    EXPECT_EQ(shell.events[0], std::make_tuple(std::string("main"), std::string("ocr-result"), json(text)));
  }
  // A number in place of the text and a missing text are both refused.
  EXPECT_FALSE(call("finish_capture", {{"text", 5}}).ok);
  EXPECT_FALSE(call("finish_capture").ok);

  shell.log.clear();
  capture.pending_image.replace("kept");
  EXPECT_TRUE(call("cancel_capture").ok);
  // The last successful finish already destroyed the capture window, so cancel has nothing to
  // destroy and only shows main.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"show main focus"}));
  EXPECT_TRUE(capture.pending_image.take()) << "cancel does not touch the capture state";

  shell.windows = {};
  shell.log.clear();
  shell.events.clear();
  // With neither window left, finishing still succeeds; the text is dropped without an event and
  // nothing is shown.
  EXPECT_TRUE(call("finish_capture", {{"text", "dropped"}}).ok);
  EXPECT_TRUE(shell.log.empty());
  EXPECT_TRUE(shell.events.empty());
}

// check_update and install_update against a local release.
struct UpdateCommands : Commands {
  testing::TempDir dir;
  // Needs dir built first, as the key pair is generated inside that directory.
  testing::KeyPair key = testing::make_keypair(dir.path, "release");
  std::string manifest, package;
  std::vector<std::string> relaunched;
  std::string build_feed;  // the build's feed address; empty: the test server
  bool close_during_download = false;
  // Declared last so that it is destroyed first: its handler reads manifest, package and the close
  // flag, which must outlive it. Every path other than the manifest's is answered with the
  // package.
  testing::HttpServer server{[this](const testing::HttpRequest& req, testing::HttpConnection& c) {
    const std::string& body = req.target == "/updates/latest.json" ? manifest : package;
    // The user closes the app while the package comes in.
    if (close_during_download && req.target != "/updates/latest.json") shell.closed = true;
    c.send_head(200, "OK", {}, body.size());
    c.send(body);
  }};

  void SetUp() override {
    Commands::SetUp();
    std::filesystem::create_directories(dir.path / "pkg");
    std::filesystem::create_directories(dir.path / "app");
    testing::write_file(dir.path / "app" / "veskora", "old");
    // The settings come from a callback, so a build_feed assigned by a test after SetUp still
    // takes effect. The relaunch callback only records the path instead of starting a program.
    register_update_commands(
        table,
        [this] {
          update::Settings s;
          s.base_url = build_feed.empty() ? server.url("") : build_feed;
          s.public_key = base64::encode(key.public_text());
          s.current_version = "1.2.1";
          s.executable = (dir.path / "app" / "veskora").string();
          return s;
        },
        [this](const std::string& exe) { relaunched.push_back(exe); });
  }

  // Builds a release in memory for the server to hand out. The notes text is pasted raw into the
  // JSON after the version, so it must be empty or begin with a comma, as in ,"notes":"Faster".
  void publish(const std::string& version, const std::string& notes_json, char flip = 0) {
    testing::write_file(dir.path / "pkg" / "veskora", "new " + version);
    package = testing::tar_gz(dir.path / "pkg", "veskora");
    testing::write_file(dir.path / "p.tar.gz", package);
    // The signature is made over the package file together with the text version:<version>, so it
    // ties the bytes to the version the manifest announces.
    std::string sig = base64::encode(testing::sign(key, dir.path / "p.tar.gz", "version:" + version));
    // Done after signing, so the manifest carries a signature for the unaltered bytes. A flip of
    // 0x10 inverts one bit of the middle byte and keeps the length; 0 means leave the package
    // alone.
    if (flip) package[package.size() / 2] ^= flip;
    manifest = R"({"version":")" + version + "\"" + notes_json + R"(,"platforms":{"linux-x86_64":{"url":")" +
               server.url("/p.tar.gz") + R"(","signature":")" + sig + "\"}}}";
  }
};

TEST_F(UpdateCommands, CheckHandsTheReleaseToOneInstall) {
  EXPECT_EQ(call("install_update").error, "没有可用的更新");
  publish("1.2.1", "");
  // The published version equals the running 1.2.1: the check succeeds with null and leaves
  // nothing to install.
  Outcome same = call("check_update");
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_TRUE(same.value.is_null());
  EXPECT_EQ(call("install_update").error, "没有可用的更新");

  publish("1.2.2", "");
  Outcome found = call("check_update");
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.value, (json{{"version", "1.2.2"}, {"body", nullptr}}));
  // The later check replaces the 1.2.2 found before; the install further down must therefore yield
  // 1.2.3.
  publish("1.2.3", R"(,"notes":"Faster")");
  EXPECT_EQ(call("check_update").value, (json{{"version", "1.2.3"}, {"body", "Faster"}}));

  // A later check that finds nothing keeps the release found before.
  std::string keep = manifest;
  manifest = "not json";
  EXPECT_FALSE(call("check_update").ok);
  manifest = keep;

  Outcome installed = call("install_update");
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(testing::read_file(dir.path / "app" / "veskora"), "new 1.2.3");
  EXPECT_EQ(relaunched, std::vector<std::string>{(dir.path / "app" / "veskora").string()});
  // A finished install has used up the release, and another one needs a new check.
  EXPECT_EQ(call("install_update").error, "没有可用的更新");
}

TEST_F(UpdateCommands, ATamperedPackageIsRefusedAndTheReleaseIsGone) {
  publish("1.2.2", "", 0x10);
  // Only the package was altered, so the check, which goes by the manifest, still reports the
  // release; the install is where it is caught.
  ASSERT_TRUE(call("check_update").ok);
  Outcome o = call("install_update");
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.error.find("signature"), std::string::npos) << o.error;
  EXPECT_EQ(testing::read_file(dir.path / "app" / "veskora"), "old");
  EXPECT_TRUE(relaunched.empty());
  // A failed install uses up the release as well, so the same package is not tried again without a
  // new check.
  EXPECT_EQ(call("install_update").error, "没有可用的更新");
}

TEST_F(UpdateCommands, APackageInstalledCopyIsLeftToThePackageManager) {
  std::filesystem::create_directories(dir.path / "share" / "veskora");
  // The marker is found relative to the executable: from app/veskora it lies in ../share/veskora.
  // Its text ends up in the error without the trailing newline.
  testing::write_file(dir.path / "share" / "veskora" / "package-manager", "sudo apt upgrade\n");
  publish("1.2.2", "");
  ASSERT_TRUE(call("check_update").ok);
  EXPECT_EQ(call("install_update").error, "此安装由软件包管理器管理: sudo apt upgrade");
  EXPECT_EQ(testing::read_file(dir.path / "app" / "veskora"), "old");
  EXPECT_TRUE(relaunched.empty());
}

TEST_F(UpdateCommands, AnInstallStillRunningWhenTheAppClosesWritesNothingAndDoesNotRelaunch) {
  publish("1.2.2", "");
  ASSERT_TRUE(call("check_update").ok);
  // The handler sets closed before it sends the package, yet still sends it whole and correctly
  // signed. What stops the install is thus the closing state and not a broken download.
  close_during_download = true;
  Outcome o = call("install_update");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "the update was abandoned: the application closed");
  EXPECT_EQ(testing::read_file(dir.path / "app" / "veskora"), "old");
  EXPECT_TRUE(relaunched.empty());
}

TEST_F(UpdateCommands, AChosenFeedIsAskedAndStillCheckedAgainstTheBuildKey) {
  publish("1.2.2", "");
  // The build's feed is unreachable; the one the page names serves the release.
  build_feed = "http://127.0.0.1:9";
  EXPECT_FALSE(call("check_update").ok);
  EXPECT_EQ(call("check_update", {{"baseUrl", server.url("")}}).value, (json{{"version", "1.2.2"}, {"body", nullptr}}));
  // A scheme other than HTTP, an address without a host and a value that is not a string: each
  // error has to name the argument.
  for (const json& bad : {json("file:///etc"), json("http://"), json(7)})
    EXPECT_NE(call("check_update", {{"baseUrl", bad}}).error.find("baseUrl"), std::string::npos) << bad;
  EXPECT_EQ(call("update_status").value, (json{{"signed", true}}));
}

TEST_F(Commands, WithoutASigningKeyTheBuildSaysSoAndNeverFetches) {
  // public_key keeps its default, which the commands treat as a build without a signing key.
  register_update_commands(table, [] {
    update::Settings s;
    s.base_url = "http://127.0.0.1:9";
    return s;
  });
  // A release is planted so that the install cannot stop at "no update available"; its error then
  // has to come from the missing key.
  update.pending_update.replace(PendingUpdate{"9.9.9", std::nullopt, "http://127.0.0.1:9/p", "sig"});
  EXPECT_EQ(call("update_status").value, (json{{"signed", false}}));
  EXPECT_EQ(call("check_update").error, "this build has no update signing key");
  EXPECT_EQ(call("install_update").error, "this build has no update signing key");
}

TEST(UpdateSettings, EnvironmentOverridesTheBuildValues) {
  ::setenv("VESKORA_UPDATE_BASE_URL", "http://127.0.0.1:9/feed", 1);
  ::setenv("VESKORA_UPDATE_PUBKEY", "a2V5", 1);
  ::setenv("VESKORA_UPDATE_MAX_BYTES", "1024", 1);
  // The environment is read on each call, which is why the calls below see the changed variables.
  update::Settings s = update_settings();
  EXPECT_EQ(s.base_url, "http://127.0.0.1:9/feed");
  EXPECT_EQ(s.public_key, "a2V5");
  EXPECT_EQ(s.net.max_bytes, 1024u);
  EXPECT_EQ(s.current_version, "1.2.1");
  EXPECT_FALSE(s.executable.empty());
  ::setenv("VESKORA_UPDATE_MAX_BYTES", "lots", 1);
  // A limit that is not a number falls back to the default of 512 MiB, 536870912 bytes.
  EXPECT_EQ(update_settings().net.max_bytes, 512ull * 1024 * 1024);
  ::unsetenv("VESKORA_UPDATE_BASE_URL");
  ::unsetenv("VESKORA_UPDATE_PUBKEY");
  ::unsetenv("VESKORA_UPDATE_MAX_BYTES");
  // The environment belongs to the whole process, so the variables are removed before this check
  // of the build's own address, and later tests do not inherit them.
  EXPECT_EQ(update_settings().base_url, VESKORA_UPDATE_BASE_URL);
}

}  // namespace
}  // namespace veskora
