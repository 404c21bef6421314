#pragma once
#include <cstdint>
#include <string>

namespace veskora::server {

// Wall-clock milliseconds since the Unix epoch.
std::int64_t now_ms();

// "YYYY-MM-DDTHH:MM:SS.sssZ", the form the client parses as a date.
std::string iso8601_ms(std::int64_t ms);

}  // namespace veskora::server
