#include "log.h"

#include <mutex>

namespace veskora::server {

void log_json(const nlohmann::json& line, std::FILE* to) {
  // A path or address may hold any bytes; they are replaced, never a reason to drop the line.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace veskora::server
