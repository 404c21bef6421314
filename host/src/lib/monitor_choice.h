#pragma once
// Which part of a desktop-wide screenshot is one monitor. A Wayland desktop
// hands out one picture of all outputs and lays monitors out in logical
// pixels, so the region is found by scaling the layout onto the picture.

#include <cstddef>
#include <optional>
#include <vector>

#include "screen.h"
#include "veskora/expected.h"

namespace veskora {

// The monitor to capture when there is no global pointer: the one the main
// window is on, else the first one. Null only for an empty layout.
std::optional<std::size_t> monitor_for_main_window(const std::vector<Monitor>& layout,
                                                   std::optional<std::size_t> main_window_monitor);

// The region of `target` (a member of `layout`, logical pixels) inside a
// picture of picture_width × picture_height, in the picture's own pixels:
// the picture covers the layout's bounding box at one scale, or, where the
// desktop grabbed only that output, the monitor alone. Fails when the picture
// fits neither.
Expected<Monitor> picture_region(uint32_t picture_width, uint32_t picture_height, const std::vector<Monitor>& layout,
                                 const Monitor& target);

}  // namespace veskora
