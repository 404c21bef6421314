#pragma once
// The screen on Wayland: no global pointer, no screen grabs and no window
// placement, so the monitor is the one the main window is on and the picture
// comes from the desktop portal's Screenshot interface.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "lib/screen.h"

namespace veskora::platform::linux_shell {

using RunOnUi = std::function<void(const std::function<void()>&)>;

// Monitors are in the compositor's logical layout; grabs keep the portal
// picture's full resolution. `main_window` is called on the UI thread.
std::unique_ptr<Screen> make_portal_screen(RunOnUi run_on_ui, std::function<GtkWindow*()> main_window);

// Wayland cannot place a window at coordinates: the window goes full screen
// on the monitor that holds the logical point (x, y) instead.
void place_full_screen(GtkWindow* window, GtkWidget* content, int x, int y);

}  // namespace veskora::platform::linux_shell
