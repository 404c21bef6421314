#pragma once
// The command table of the bridge: each command names its arguments and
// their JSON types, where it runs, and a handler that gives a value or an
// error text. Unknown names and malformed arguments never reach a handler.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state.h"

namespace veskora {

class Shell;
class WorkerPool;

enum class ArgType { String, Number, Boolean, Object, Array, StringOrNull };

struct ArgSpec {
  std::string name;
  ArgType type;
};

enum class RunOn { UiThread, Worker };

struct Outcome {
  bool ok = true;
  nlohmann::json value;  // null when the command has nothing to return
  std::string error;     // the command's plain error text

  static Outcome success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static Outcome failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// What a call gets besides its arguments. Copied into each call, so a worker
// never refers to a context that was only alive for the message.
struct CommandContext {
  Shell& shell;
  CaptureState& capture;
  UpdateState& update;
  std::uint64_t sender = 0;  // the calling window, for window operations
};

using Handler = std::function<Outcome(const nlohmann::json& args, CommandContext& ctx)>;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  RunOn run_on = RunOn::UiThread;
  Handler handler;
};

class CommandTable {
 public:
  // Throws std::logic_error on a duplicate name: a programming error.
  void add(Command command);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // The bridge's own rejection for `args`, or nullopt when they fit.
  static std::optional<std::string> check_args(const Command& command, const nlohmann::json& args);

  // Validates and runs one call. `reply` is called exactly once, on the UI
  // thread (worker results hop back through the shell).
  void dispatch(std::string_view name, const nlohmann::json& args, const CommandContext& ctx, WorkerPool& pool,
                std::function<void(Outcome)> reply) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Fills the table with every host command.
void register_commands(CommandTable& table);

// The window operations the page script offers: start_dragging, minimize,
// toggle_maximize, close, is_maximized, set_theme {"theme": "light" | "dark" | null}.
void register_window_operations(CommandTable& table);

}  // namespace veskora
