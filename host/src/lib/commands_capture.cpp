// The region screenshot: start_capture, request_capture_image,
// finish_capture and cancel_capture.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "commands.h"
#include "capture_update_commands.h"
#include "shell.h"
#include "veskora/base64.h"

namespace veskora {
namespace {

constexpr char kMain[] = "main";
constexpr char kCapture[] = "capture";

// Counts the starts that got as far as hiding the main window. Overlapping
// starts are decided on the UI thread: the latest one opens its window, an
// earlier one stops quietly without touching the windows or the state.
using Generation = std::atomic<std::uint64_t>;

Outcome start_capture(CommandContext& ctx, const CaptureTiming& timing, Generation& latest) {
  Shell& shell = ctx.shell;
  Screen* screen = shell.screen();
  if (!screen) return Outcome::failure("获取光标位置失败: 此平台不支持屏幕截图");

  auto pointer = screen->pointer();
  if (!pointer) return Outcome::failure("获取光标位置失败: " + pointer.error());
  auto monitors = screen->monitors();
  if (!monitors) return Outcome::failure("枚举屏幕失败: " + monitors.error());
  const Monitor* target = nullptr;
  for (const Monitor& m : *monitors)
    if (m.contains(*pointer)) {
      target = &m;
      break;
    }
  if (!target) return Outcome::failure("未找到光标所在屏幕");
  const Monitor remembered = *target;

  bool have_main = false;
  std::uint64_t mine = 0;
  shell.run_on_ui([&] {
    have_main = shell.window_exists(kMain);
    if (!have_main) return;
    shell.hide_window(kMain);
    mine = ++latest;
  });
  if (!have_main) return Outcome::failure("主窗口未找到");
  auto superseded = [&] { return latest.load() != mine; };

  // From here on the main window is hidden: a failure must bring it back,
  // or the user is left without any window; unless a later start owns the
  // screen now, and the main window stays hidden under its capture window.
  auto fail_shown = [&](std::string text) {
    shell.run_on_ui([&] {
      if (!superseded()) shell.show_window(kMain, true);
    });
    return Outcome::failure(std::move(text));
  };

  std::this_thread::sleep_for(timing.hide_wait);

  auto again = screen->monitors();
  if (!again) return fail_shown("枚举屏幕失败: " + again.error());
  const Monitor* current = nullptr;
  for (const Monitor& m : *again)
    if (m.x == remembered.x && m.y == remembered.y) {
      current = &m;
      break;
    }
  if (!current) return fail_shown("屏幕已断开");
  const Monitor monitor = *current;

  auto shot = screen->grab(monitor);
  if (!shot) return fail_shown("截屏失败: " + shot.error());
  auto png = image::encode_png(*shot);
  if (!png) return fail_shown("编码截图失败: " + png.error());
  std::string encoded = base64::encode(*png);
  png = Expected<std::string>(std::string());  // no second copy while the window opens
  shot = Expected<image::Image>(image::Image{});

  bool had_capture = false, stale = false;
  shell.run_on_ui([&] {
    if ((stale = superseded())) return;
    had_capture = shell.window_exists(kCapture);
    if (had_capture) shell.destroy_window(kCapture);
  });
  if (stale) return Outcome::success();  // the later start answers for the capture
  if (had_capture) std::this_thread::sleep_for(timing.destroy_wait);

  WindowSpec spec;
  spec.label = kCapture;
  spec.route = "/capture";
  spec.title = "Veskora 截图识别";
  spec.x = monitor.x;
  spec.y = monitor.y;
  spec.width = static_cast<int>(monitor.width);
  spec.height = static_cast<int>(monitor.height);
  spec.decorated = false;
  spec.shadow = false;
  spec.resizable = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  std::optional<std::string> create_error;
  // One step on the UI thread, so no other start can slip in between
  // replacing the window, the picture and showing it.
  shell.run_on_ui([&] {
    if ((stale = superseded())) return;
    if (shell.window_exists(kCapture)) shell.destroy_window(kCapture);
    create_error = shell.create_window(spec);
    if (create_error) return;
    ctx.capture.pending_image.replace(std::move(encoded));
    shell.show_window(kCapture, true);
  });
  if (stale) return Outcome::success();
  if (create_error) return fail_shown("创建选区窗口失败: " + *create_error);
  return Outcome::success();
}

}  // namespace

void register_capture_commands(CommandTable& table, CaptureTiming timing) {
  auto latest = std::make_shared<Generation>(0);
  table.add({"start_capture", {}, RunOn::Worker, [timing, latest](const nlohmann::json&, CommandContext& ctx) {
               return start_capture(ctx, timing, *latest);
             }});

  table.add({"request_capture_image", {}, RunOn::UiThread, [](const nlohmann::json&, CommandContext& ctx) {
               auto image = ctx.capture.pending_image.take();
               if (!image) return Outcome::failure("没有待识别的截图");
               return Outcome::success(std::move(*image));
             }});

  table.add({"cancel_capture", {}, RunOn::UiThread, [](const nlohmann::json&, CommandContext& ctx) {
               if (ctx.shell.window_exists(kCapture)) ctx.shell.destroy_window(kCapture);
               if (ctx.shell.window_exists(kMain)) ctx.shell.show_window(kMain, true);
               return Outcome::success();
             }});

  table.add({"finish_capture",
             {{"text", ArgType::String}},
             RunOn::UiThread,
             [](const nlohmann::json& args, CommandContext& ctx) {
               if (ctx.shell.window_exists(kCapture)) ctx.shell.destroy_window(kCapture);
               if (ctx.shell.window_exists(kMain)) {
                 ctx.shell.show_window(kMain, true);
                 // The text goes on exactly as given: no trimming, no emptiness check.
                 ctx.shell.emit(kMain, "ocr-result", args.at("text"));
               }
               return Outcome::success();
             }});
}

}  // namespace veskora
