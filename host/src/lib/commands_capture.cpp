// The region screenshot: start_capture, request_capture_image,
// finish_capture and cancel_capture.
#include <chrono>
#include <thread>

#include "commands.h"
#include "capture_update_commands.h"
#include "shell.h"
#include "veskora/base64.h"

namespace veskora {
namespace {

constexpr char kMain[] = "main";
constexpr char kCapture[] = "capture";

Outcome start_capture(CommandContext& ctx, const CaptureTiming& timing) {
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
  shell.run_on_ui([&] {
    have_main = shell.window_exists(kMain);
    if (have_main) shell.hide_window(kMain);
  });
  if (!have_main) return Outcome::failure("主窗口未找到");

  // From here on the main window is hidden: a failure must bring it back,
  // or the user is left without any window.
  auto fail_shown = [&](std::string text) {
    shell.run_on_ui([&] { shell.show_window(kMain, true); });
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

  bool had_capture = false;
  shell.run_on_ui([&] {
    had_capture = shell.window_exists(kCapture);
    if (had_capture) shell.destroy_window(kCapture);
  });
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
  shell.run_on_ui([&] { create_error = shell.create_window(spec); });
  if (create_error) return fail_shown("创建选区窗口失败: " + *create_error);

  ctx.capture.pending_image.replace(std::move(encoded));
  shell.run_on_ui([&] { shell.show_window(kCapture, true); });
  return Outcome::success();
}

}  // namespace

void register_capture_commands(CommandTable& table, CaptureTiming timing) {
  table.add({"start_capture", {}, RunOn::Worker,
             [timing](const nlohmann::json&, CommandContext& ctx) { return start_capture(ctx, timing); }});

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

  table.add({"finish_capture", {{"text", ArgType::String}}, RunOn::UiThread,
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
