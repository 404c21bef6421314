#include "collection_store.h"
#include "commands.h"
#include "store_commands.h"

namespace veskora {

// Thin: the page's persistence backend (ui/src/lib/store/backend-host.ts) reads
// every entry at start-up and commits changed ones; the work is CollectionStore's.
void register_store_commands(CommandTable& table) {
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
