#pragma once
// What the capture commands need from the platform's screen: the pointer,
// the monitors and a grab of one monitor, all in physical pixels. Errors are
// the system's own text; the commands add their fixed prefixes.

#include <cstdint>
#include <string>
#include <vector>

#include "veskora/expected.h"
#include "veskora/image.h"

namespace veskora {

struct Point {
  int32_t x = 0, y = 0;
};

struct Monitor {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;

  // The right and bottom edges belong to the next monitor.
  bool contains(Point p) const {
    return int64_t{x} <= p.x && p.x < int64_t{x} + width && int64_t{y} <= p.y && p.y < int64_t{y} + height;
  }
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Each may be called from any worker thread.
  // Where the session has no global pointer (Wayland), a point on the monitor
  // the main window is on.
  virtual Expected<Point> pointer() = 0;
  virtual Expected<std::vector<Monitor>> monitors() = 0;
  // 8-bit RGBA, rows top to bottom, exactly the monitor's size.
  virtual Expected<image::Image> grab(const Monitor& monitor) = 0;
};

}  // namespace veskora
