#pragma once
// The collection store's commands.

namespace veskora {

class CommandTable;

// `store_load`: {} → {"entries": [[key, text], …]}.
// `store_commit`: {"puts": [[key, text], …], "deletes": [key, …]} → null, once on disk.
void register_store_commands(CommandTable& table);

}  // namespace veskora
