#pragma once
// The screen on X11: pointer, monitors (RandR, else Xinerama, else the root
// window) and grabs, each call on its own display connection so workers never
// share one with the toolkit.

#include <memory>
#include <string>

#include "lib/screen.h"

namespace veskora::platform::linux_shell {

// `display_name` as XOpenDisplay takes it (empty: $DISPLAY).
std::unique_ptr<Screen> make_x11_screen(std::string display_name);

}  // namespace veskora::platform::linux_shell
