#pragma once
// The collection store's commands.

namespace veskora {

class CommandTable;

// `store_read`: {"id": n} → null once the sending page has been handed every
// entry, each through its receiver (bridge::store_function_name) with the
// read's id: the page's load. A reply would carry the texts escaped.
// `store_load`: {} → {"entries": [[key, text], …]}: the same in one reply.
// `store_commit`: {"puts": [[key, text], …], "deletes": [key, …]} → null, once on disk.
void register_store_commands(CommandTable& table);

}  // namespace veskora
