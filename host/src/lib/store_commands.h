#pragma once
// The collection store's commands.

namespace veskora {

class CommandTable;

// `store_load`: {} → {"entries": [[key, text], …]}.
// `store_commit`: {"puts": [[key, text], …], "deletes": [key, …]} → null, once on disk.
// The page's own load reads the entries on the app scheme instead
// (bridge::kStoreEntriesPath, framed_entries.h): a reply would carry them escaped.
void register_store_commands(CommandTable& table);

}  // namespace veskora
