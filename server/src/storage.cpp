/*
 * Chooses the back end: a non-empty database_url selects PostgreSQL and leaves data_dir unused;
 * otherwise the folder is created first, so that the SQLite file can be opened inside it.
 */
#include "storage.h"

#include <filesystem>

namespace veskora::server {

std::unique_ptr<Storage> open_storage(const std::string& data_dir, const std::string& database_url, int connections) {
  if (!database_url.empty()) return open_postgres(database_url, connections);
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) throw StorageError("cannot create data directory " + data_dir + ": " + ec.message());
  return open_sqlite((std::filesystem::path(data_dir) / "veskora.db").string(), connections);
}

}  // namespace veskora::server
