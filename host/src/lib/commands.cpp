/*
 * Registers commands by name and runs calls against them. A call is looked up, its arguments are
 * checked against the command's specs, and then the handler runs either inline or on the worker
 * pool. Each rejection, handler error and result takes the same path out, as an Outcome handed to
 * the reply callback.
 */
#include "commands.h"

#include <memory>
#include <stdexcept>

#include "shell.h"
#include "worker_pool.h"

namespace veskora {
namespace {

const char* type_name(ArgType t) {
  switch (t) {
    case ArgType::String: return "a string";
    case ArgType::Number: return "a number";
    case ArgType::Boolean: return "a boolean";
    case ArgType::Object: return "an object";
    case ArgType::Array: return "an array";
    case ArgType::StringOrNull: return "a string or null";
  }
  return "?";
}

// Any JSON number counts as Number, whole or fractional, so a handler needing an integer must
// check that itself.
bool has_type(const nlohmann::json& v, ArgType t) {
  switch (t) {
    case ArgType::String: return v.is_string();
    case ArgType::Number: return v.is_number();
    case ArgType::Boolean: return v.is_boolean();
    case ArgType::Object: return v.is_object();
    case ArgType::Array: return v.is_array();
    case ArgType::StringOrNull: return v.is_string() || v.is_null();
  }
  return false;
}

Outcome run_guarded(const Command& command, const nlohmann::json& args, CommandContext& ctx) {
  // A handler that throws must still answer the page and must not end the process.
  try {
    return command.handler(args, ctx);
  } catch (const std::exception& e) {
    return Outcome::failure(std::string("命令执行失败: ") + e.what());
  } catch (...) {
    return Outcome::failure("命令执行失败");
  }
}

}  // namespace

void CommandTable::add(Command command) {
  // Copied before the move below empties the command; the error text needs it too.
  std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) throw std::logic_error("duplicate command " + name);
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

// Null args pass when the command declares none. Undeclared keys are let through, which is how
// check_update receives its optional baseUrl. A StringOrNull key must still be present: {"theme":
// null} fits, {} does not.
std::optional<std::string> CommandTable::check_args(const Command& command, const nlohmann::json& args) {
  if (!args.is_object() && !args.is_null())
    return "invalid args for command " + command.name + ": expected an object of named arguments";
  for (const auto& spec : command.args) {
    if (!args.is_object() || !args.contains(spec.name))
      return "invalid args for command " + command.name + ": missing required key " + spec.name;
    if (!has_type(args.at(spec.name), spec.type))
      return "invalid args for command " + command.name + ": key " + spec.name + " must be " + type_name(spec.type);
  }
  return std::nullopt;
}

// UiThread handlers run inline, so this must itself be called on the UI thread.
void CommandTable::dispatch(std::string_view name, const nlohmann::json& args, const CommandContext& ctx,
                            WorkerPool& pool, std::function<void(Outcome)> reply) const {
  const Command* command = find(name);
  if (!command) return reply(Outcome::failure("command " + std::string(name) + " not found"));
  if (auto rejection = check_args(*command, args)) return reply(Outcome::failure(*rejection));
  CommandContext call = ctx;
  if (command->run_on == RunOn::UiThread) return reply(run_guarded(*command, args, call));

  auto shared_reply = std::make_shared<std::function<void(Outcome)>>(std::move(reply));
  // The job keeps a bare pointer into the map. Later add calls don't move map nodes, but the table
  // must outlive queued jobs.
  pool.post([command, args, call, shared_reply]() mutable {
    auto outcome = std::make_shared<Outcome>(run_guarded(*command, args, call));
    call.shell.post_to_ui([shared_reply, outcome] { (*shared_reply)(std::move(*outcome)); });
  });
}

}  // namespace veskora
