#pragma once
// The server's one logger: a JSON object per line, whole lines only, even
// from many threads. Callers never pass a password, token or body.
#include <cstdio>
#include <nlohmann/json.hpp>

namespace veskora::server {

// Writes line to `to` (stderr for logs; stdout for the start-up line that
// tools wait for) and flushes it.
void log_json(const nlohmann::json& line, std::FILE* to = stderr);

}  // namespace veskora::server
