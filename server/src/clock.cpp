/*
 * Reads the system clock as epoch milliseconds and renders such counts as UTC text, with no shared
 * state.
 */
#include "clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace veskora::server {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso8601_ms(std::int64_t ms) {
  std::int64_t secs = ms / 1000;
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so a time before 1970 borrows a second: -1 splits into 0 s and
  // -1 ms, then becomes -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --secs;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

}  // namespace veskora::server
