#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>

#include "collection_store.h"
#include "commands.h"
#include "framed_entries.h"
#include "shell.h"
#include "store_commands.h"

namespace veskora {

namespace {

using Delivery = std::optional<std::string>;

// The entries go to the page's web process through a socket, written here
// as the rows are read; the page has them all once its side says so.
Outcome read_into_page(double read_id, CommandContext& ctx) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return Outcome::failure("no socket for the stored entries");
  auto delivered = std::make_shared<std::promise<Delivery>>();
  std::future<Delivery> delivery = delivered->get_future();
  bool handed = false;
  ctx.shell.run_on_ui([&] {
    handed = true;
    ctx.shell.send_entries(ctx.sender, ends[0], read_id, [delivered](Delivery why) { delivered->set_value(why); });
  });
  if (!handed) {
    ::close(ends[0]);
    ::close(ends[1]);
    return Outcome::failure("the app is closing");
  }
  FramedEntriesWriter body(socket_sink(ends[1]));
  // A failed read leaves the body without its end, which the page's side reads as a failed load.
  auto error = collection_store().read([&](std::string_view k, std::string_view v) { body.add(k, v); });
  if (!error) body.finish();
  ::close(ends[1]);
  while (delivery.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (ctx.shell.closing()) return Outcome::failure("the app is closing");
  Delivery why = delivery.get();
  if (error) return Outcome::failure(*error);
  if (why) return Outcome::failure(*why);
  return Outcome::success();
}

}  // namespace

// Thin: the page's persistence backend (ui/src/lib/store/backend-host.ts) reads
// every entry at start-up and commits changed ones; the work is CollectionStore's.
void register_store_commands(CommandTable& table) {
  table.add(
      {"store_read", {{"id", ArgType::Number}}, RunOn::Worker, [](const nlohmann::json& args, CommandContext& ctx) {
         return read_into_page(args.at("id").get<double>(), ctx);
       }});

  table.add({"store_load", {}, RunOn::Worker, [](const nlohmann::json&, CommandContext&) {
               auto entries = collection_store().load();
               if (!entries) return Outcome::failure(entries.error());
               nlohmann::json list = nlohmann::json::array();
               for (auto& [k, v] : *entries) list.push_back({std::move(k), std::move(v)});
               return Outcome::success({{"entries", std::move(list)}});
             }});

  table.add({"store_commit",
             {{"puts", ArgType::Array}, {"deletes", ArgType::Array}},
             RunOn::Worker,
             [](const nlohmann::json& args, CommandContext&) {
               std::vector<Entry> puts;
               std::vector<std::string> deletes;
               for (const auto& p : args.at("puts")) {
                 if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string())
                   return Outcome::failure("invalid args for command store_commit: puts must be [key, text] pairs");
                 puts.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
               }
               for (const auto& d : args.at("deletes")) {
                 if (!d.is_string())
                   return Outcome::failure("invalid args for command store_commit: deletes must be keys");
                 deletes.push_back(d.get<std::string>());
               }
               if (auto error = collection_store().commit(puts, deletes)) return Outcome::failure(*error);
               return Outcome::success();
             }});
}

}  // namespace veskora
