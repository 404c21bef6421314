// The window operations of the page script, as entries of their own command
// table: the same argument checks and the same reply shape as commands.
#include "commands.h"
#include "shell.h"

namespace veskora {
namespace {

Command operation(const char* name, WindowOp op) {
  return {name, {}, RunOn::UiThread, [op](const nlohmann::json&, CommandContext& ctx) {
            ctx.shell.window_operation(ctx.sender, op);
            return Outcome::success();
          }};
}

}  // namespace

void register_window_operations(CommandTable& table) {
  table.add(operation("start_dragging", WindowOp::StartDragging));
  table.add(operation("minimize", WindowOp::Minimize));
  table.add(operation("toggle_maximize", WindowOp::ToggleMaximize));
  table.add(operation("close", WindowOp::Close));
  table.add({"is_maximized", {}, RunOn::UiThread, [](const nlohmann::json&, CommandContext& ctx) {
               return Outcome::success(ctx.shell.window_maximized(ctx.sender));
             }});
  // The theme belongs to the main window whichever window asks.
  table.add({"set_theme",
             {{"theme", ArgType::StringOrNull}},
             RunOn::UiThread,
             [](const nlohmann::json& args, CommandContext& ctx) {
               const nlohmann::json& theme = args.at("theme");
               if (theme.is_null()) ctx.shell.set_theme(std::nullopt);
               else if (theme == "light" || theme == "dark") ctx.shell.set_theme(theme == "dark");
               else return Outcome::failure("invalid args for set_theme: theme must be light, dark or null");
               return Outcome::success();
             }});
}

}  // namespace veskora
