#pragma once
// The protocol every page call goes through, free of any toolkit: a page
// posts one JSON text {nonce, kind, name, args}; the bridge checks the sender
// and the nonce, looks the name up in the command table of its kind, runs it
// and shapes the reply text the page script reads. A platform shell only
// moves these strings between its web view and here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_origin.h"
#include "commands.h"
#include "veskora/expected.h"

namespace veskora {

class WorkerPool;

namespace bridge {

// Window operations and host commands live in separate tables, so a page
// cannot reach one through the other's name.
enum class Kind { Command, Window };

struct Message {
  Kind kind = Kind::Command;
  std::string name;
  nlohmann::json args;  // an object, or null when the page sent none
};

// The message, or the bridge's own rejection text. `raw` comes straight from
// the page: any bytes at all.
Expected<Message> parse_message(std::string_view raw, std::string_view nonce);

// {"ok":true,"value":…} or {"ok":false,"error":"…"}. Invalid UTF-8 anywhere
// in the outcome becomes U+FFFD: shaping a reply never fails.
std::string encode_reply(const Outcome& outcome);

// 128 random bits as hex: ties every message to the script this process injected.
std::string make_nonce();

// The page function through which host events arrive.
std::string emit_function_name(std::string_view nonce);
// The page function that takes the stored entries of a read (store_read).
std::string store_function_name(std::string_view nonce);

class Bridge {
 public:
  Bridge(const CommandTable& commands, const CommandTable& window_ops, std::string nonce);

  const std::string& nonce() const { return nonce_; }

  // Handles one page message. `sender_uri` is the committed address of the
  // sending view; `ctx` names the sending window. `reply` gets the encoded
  // reply exactly once, on the UI thread (worker results hop back through
  // the shell); it may never be called if the shell closes first.
  void handle(std::string_view raw, std::string_view sender_uri, const CommandContext& ctx, WorkerPool& pool,
              std::function<void(std::string)> reply) const;

  // A script that hands `payload` to the page's listeners for `event`: only
  // JSON-encoded data goes into it, never text built into code.
  std::string event_script(std::string_view event, const nlohmann::json& payload) const;

 private:
  const CommandTable& commands_;
  const CommandTable& window_ops_;
  std::string nonce_;
  // Built once: the call around the event's two JSON arguments.
  std::string event_prefix_, event_suffix_;
};

}  // namespace bridge
}  // namespace veskora
