#pragma once
// The UI's collection on disk: one SQLite file (WAL) of text entries that the
// page reads whole at start-up and changes a few at a time. Each commit is
// one transaction, on disk when it returns; a killed process leaves every
// commit wholly there or wholly absent.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veskora/expected.h"

struct sqlite3;

namespace veskora {

using Entry = std::pair<std::string, std::string>;

class CollectionStore {
 public:
  // `path` is the database file; ":memory:" keeps it for this process only.
  explicit CollectionStore(std::string path);
  ~CollectionStore();
  CollectionStore(const CollectionStore&) = delete;
  CollectionStore& operator=(const CollectionStore&) = delete;

  Expected<std::vector<Entry>> load();
  // Calls `row` with each entry, in one read transaction (other callers wait
  // meanwhile); the error text when the read failed, possibly after some rows.
  std::optional<std::string> read(const std::function<void(std::string_view, std::string_view)>& row);
  // Deletes, then writes, in one transaction. Nothing changes on failure,
  // whose text is the answer; nullopt when the commit is on disk.
  std::optional<std::string> commit(const std::vector<Entry>& puts, const std::vector<std::string>& deletes);

 private:
  Expected<sqlite3*> db();  // opened on first use, under mutex_

  std::string path_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// The store the bridge commands use, set once at start-up before any command runs.
void configure_collection_store(std::string path);
CollectionStore& collection_store();

// Where the store lives: VESKORA_DATA_DIR, else the XDG data directory under
// `identifier`; an automated session without VESKORA_DATA_DIR keeps it in memory.
std::string collection_store_path(const std::string& identifier, bool automation);

}  // namespace veskora
