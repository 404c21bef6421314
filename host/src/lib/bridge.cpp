/*
 * Checks a page's message, routes it to one of two command tables and encodes the outcome as JSON
 * text. handle tests the sender's address first, then has parse_message check the nonce before the
 * other fields, and only then dispatches; a failure at any of these steps is answered through the
 * same reply callback. In the other direction, event_script wraps host data in a call to a page
 * function whose name contains the nonce.
 */
#include "bridge.h"

#include <memory>
#include <random>

#include "worker_pool.h"

namespace veskora::bridge {
namespace {

using nlohmann::json;

constexpr char kMalformed[] = "bridge refused: malformed message";

// ensure_ascii keeps the text plain ASCII on its way through the toolkit;
// replace turns invalid UTF-8 into U+FFFD instead of throwing.
std::string dump(const json& value) { return value.dump(-1, ' ', true, json::error_handler_t::replace); }

}  // namespace

Expected<Message> parse_message(std::string_view raw, std::string_view nonce) {
  json message = json::parse(raw.begin(), raw.end(), nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return Expected<Message>::failure(kMalformed);
  // The type is tested before get_ref, which throws when the value is not a string.
  auto field = message.find("nonce");
  // A frame or page that did not get this process's script cannot know it.
  if (field == message.end() || !field->is_string() || nonce.empty() || field->get_ref<const std::string&>() != nonce)
    return Expected<Message>::failure("bridge refused: not sent by the host's page script");

  auto kind = message.find("kind");
  auto name = message.find("name");
  if (kind == message.end() || !kind->is_string() || name == message.end() || !name->is_string())
    return Expected<Message>::failure(kMalformed);
  Message out;
  const std::string& k = kind->get_ref<const std::string&>();
  if (k == "command") out.kind = Kind::Command;
  else if (k == "window") out.kind = Kind::Window;
  else return Expected<Message>::failure(kMalformed);
  out.name = name->get<std::string>();
  // Missing args become {}, but an explicit null or any other value is passed on as it came; its
  // shape is not checked here.
  auto args = message.find("args");
  out.args = args == message.end() ? json::object() : std::move(*args);
  return out;
}

std::string encode_reply(const Outcome& outcome) {
  if (outcome.ok) return dump(json{{"ok", true}, {"value", outcome.value}});
  return dump(json{{"ok", false}, {"error", outcome.error}});
}

std::string make_nonce() {
  std::random_device random;
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    // Each 32-bit word gives eight digits, lowest four bits first: 0x1234abcd becomes "dcba4321".
    // Four words make 32 digits.
    std::uint32_t word = random();
    for (int j = 0; j < 8; ++j, word >>= 4) out += kHex[word & 0xf];
  }
  return out;
}

std::string emit_function_name(std::string_view nonce) { return "__veskora_emit_" + std::string(nonce); }

std::string store_function_name(std::string_view nonce) { return "__veskora_store_" + std::string(nonce); }

Bridge::Bridge(const CommandTable& commands, const CommandTable& window_ops, std::string nonce)
    : commands_(commands), window_ops_(window_ops), nonce_(std::move(nonce)) {
  // With the arguments filled in, the script reads (function(f){if(typeof
  // f==='function')f("tick",{"n":1});})(window["__veskora_emit_…"]); so a page that has not
  // defined the function ignores the event instead of raising an error.
  event_prefix_ = "(function(f){if(typeof f==='function')f(";
  event_suffix_ = ");})(window[" + dump(json(emit_function_name(nonce_))) + "]);";
}

void Bridge::handle(std::string_view raw, std::string_view sender_uri, const CommandContext& ctx, WorkerPool& pool,
                    std::function<void(std::string)> reply) const {
  auto refuse = [&](std::string text) { reply(encode_reply(Outcome::failure(std::move(text)))); };
  // Only a page of our own scheme may talk to the host, whatever it sends.
  if (!is_app_uri(sender_uri)) return refuse("bridge refused: sender is not an app page");
  auto message = parse_message(raw, nonce_);
  if (!message) return refuse(message.error());

  const CommandTable& table = message->kind == Kind::Window ? window_ops_ : commands_;
  // Unknown window operations are caught here to get their own error text; unknown commands are
  // left to dispatch.
  if (message->kind == Kind::Window && !table.find(message->name))
    return refuse("window operation " + message->name + " not found");
  // The callback owns reply because a worker may finish after handle has returned. refuse refers
  // to the moved-from reply, so it must not be called from here on.
  table.dispatch(message->name, message->args, ctx, pool,
                 [reply = std::move(reply)](Outcome outcome) { reply(encode_reply(outcome)); });
}

std::string Bridge::event_script(std::string_view event, const json& payload) const {
  std::string script = event_prefix_;
  script += dump(json(std::string(event)));
  script += ',';
  script += dump(payload);
  script += event_suffix_;
  return script;
}

}  // namespace veskora::bridge
