// Any bytes a page can post reach Bridge::handle. Whatever they are, the
// bridge answers exactly once, at once for UI-thread calls, with a reply the
// page script can parse: {"ok": true, "value": …} or {"ok": false, "error": string}.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "bridge.h"
#include "shell.h"
#include "targets.h"
#include "worker_pool.h"

namespace {

using nlohmann::json;
using namespace veskora;

constexpr char kNonce[] = "00112233445566778899aabbccddeeff";

// The window operations run against a shell that only counts them.
class CountingShell final : public Shell {
 public:
  int operations = 0;
  void emit(const std::string&, const std::string&, const json&) override {}
  void post_to_ui(std::function<void()> fn) override { fn(); }
  void run_on_ui(const std::function<void()>& fn) override { fn(); }
  bool window_exists(const std::string&) override { return true; }
  void show_window(const std::string&, bool) override {}
  void hide_window(const std::string&) override {}
  void destroy_window(const std::string&) override {}
  std::optional<std::string> create_window(const WindowSpec&) override { return std::nullopt; }
  void window_operation(std::uint64_t, WindowOp) override { ++operations; }
  void set_theme(std::optional<bool>) override { ++operations; }
};

std::string_view current_input;

struct World {
  CountingShell shell;
  CaptureState capture;
  UpdateState update;
  CommandTable commands, window_ops;
  WorkerPool pool{1};
  bridge::Bridge bridge{commands, window_ops, kNonce};

  World() {
    commands.add({"echo", {{"text", ArgType::String}}, RunOn::UiThread, [](const json& args, CommandContext&) {
                    return Outcome::success(args.at("text"));
                  }});
    // Hands the raw input back as an error text: replies must survive any bytes.
    commands.add({"raw", {}, RunOn::UiThread, [](const json&, CommandContext&) {
                    return Outcome::failure(std::string(current_input) + "\xff\xc3");
                  }});
    commands.add({"pick",
                  {{"n", ArgType::Number}, {"flag", ArgType::Boolean}, {"list", ArgType::Array}},
                  RunOn::UiThread,
                  [](const json& args, CommandContext&) {
                    return Outcome::success(json{{"n", args.at("n")}, {"size", args.at("list").size()}});
                  }});
    register_window_operations(window_ops);
  }
};

bool valid_reply(const std::string& text) {
  json reply = json::parse(text, nullptr, false);
  if (!reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean()) return false;
  if (reply["ok"]) return reply.contains("value");
  return reply.contains("error") && reply["error"].is_string();
}

}  // namespace

bool veskora_fuzz_bridge(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  current_input = raw;
  CommandContext ctx{world.shell, world.capture, world.update, 1};
  bool ok = true;
  // The same message from our own page and from a foreign one.
  for (std::string_view sender : {"veskora://app/index.html", "https://example.com/veskora://app/"}) {
    int replies = 0;
    world.bridge.handle(raw, sender, ctx, world.pool, [&](std::string text) {
      ++replies;
      ok = ok && valid_reply(text);
      if (!sender.starts_with("veskora:")) ok = ok && text.find("bridge refused: sender") != std::string::npos;
    });
    ok = ok && replies == 1;
  }
  return ok;
}
