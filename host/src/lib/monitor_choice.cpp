/*
 * Picks the monitor to use for the main window and works out which part of a screenshot shows a
 * given monitor. The screenshot is first taken as covering the whole layout, then as showing the
 * target alone; the first reading whose horizontal and vertical scales agree wins. If neither
 * fits, the caller gets an error rather than a guessed region.
 */
#include "monitor_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace veskora {
namespace {

struct Box {
  int64_t left, top, right, bottom;
  int64_t width() const { return right - left; }
  int64_t height() const { return bottom - top; }
};

// Two scales agree up to the rounding of fractional scales (a 533-pixel
// logical height at 1.5 is 800 pixels, not 799.5).
bool same_scale(double a, double b) { return std::abs(a - b) <= 0.01 * std::max(a, b); }

}  // namespace

std::optional<std::size_t> monitor_for_main_window(const std::vector<Monitor>& layout,
                                                   std::optional<std::size_t> main_window_monitor) {
  // An index beyond the layout, perhaps from a monitor since removed, falls back to the first
  // monitor.
  if (layout.empty()) return std::nullopt;
  if (main_window_monitor && *main_window_monitor < layout.size()) return main_window_monitor;
  return 0;
}

Expected<Monitor> picture_region(uint32_t picture_width, uint32_t picture_height, const std::vector<Monitor>& layout,
                                 const Monitor& target) {
  using E = Expected<Monitor>;
  const std::string size = std::to_string(picture_width) + "×" + std::to_string(picture_height);
  if (picture_width == 0 || picture_height == 0) return E::failure("the screenshot is empty");
  if (target.width == 0 || target.height == 0) return E::failure("the monitor has no size");

  // Starts from the target, so the box has a size even with an empty layout. Sums are 64-bit
  // because position plus width can exceed 32 bits.
  Box box{target.x, target.y, int64_t{target.x} + target.width, int64_t{target.y} + target.height};
  for (const Monitor& m : layout) {
    if (m.width == 0 || m.height == 0) continue;
    box.left = std::min<int64_t>(box.left, m.x);
    box.top = std::min<int64_t>(box.top, m.y);
    box.right = std::max<int64_t>(box.right, int64_t{m.x} + m.width);
    box.bottom = std::max<int64_t>(box.bottom, int64_t{m.y} + m.height);
  }

  const double sx = double(picture_width) / double(box.width());
  const double sy = double(picture_height) / double(box.height());
  if (same_scale(sx, sy)) {
    // Edges are scaled, not sizes, so neighbouring regions share their border
    // pixel exactly once.
    auto edge = [](int64_t v, int64_t origin, double s, uint32_t limit) {
      // Subtracting the origin handles monitors at negative positions: with the box starting at
      // -1920, a monitor at 0 begins at pixel 1920 at scale 1.
      return static_cast<uint32_t>(std::clamp<int64_t>(std::llround(double(v - origin) * s), 0, limit));
    };
    const uint32_t left = edge(target.x, box.left, sx, picture_width);
    const uint32_t top = edge(target.y, box.top, sy, picture_height);
    const uint32_t right = edge(int64_t{target.x} + target.width, box.left, sx, picture_width);
    const uint32_t bottom = edge(int64_t{target.y} + target.height, box.top, sy, picture_height);
    if (right <= left || bottom <= top) return E::failure("the monitor lies outside the screenshot (" + size + ")");
    return Monitor{static_cast<int32_t>(left), static_cast<int32_t>(top), right - left, bottom - top};
  }

  // Two 1920×1080 monitors side by side with a 1920×1080 picture give layout scales 0.5 and 1,
  // which disagree; against the target both are 1, so the whole picture is returned.
  const double tx = double(picture_width) / target.width;
  const double ty = double(picture_height) / target.height;
  if (same_scale(tx, ty)) return Monitor{0, 0, picture_width, picture_height};

  return E::failure("the screenshot (" + size + ") matches neither the monitor layout nor the monitor");
}

}  // namespace veskora
