/*
 * Combines GDK's monitor layout with a portal screenshot to give pictures of single monitors.
 * grab() is a chain in which a failed step returns its reason: request the picture, read the file
 * behind its URI, decode it, map the monitor to a region of it, and copy that region out. Layout
 * questions go through read_layout(), which asks on the UI thread and reads afresh on each call,
 * so no monitor list is kept in between. place_full_screen() stands apart and works on the GTK
 * window directly.
 */
#include "platform/linux/portal_screen.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/monitor_choice.h"
#include "platform/linux/portal_request.h"

namespace veskora::platform::linux_shell {
namespace {

// The portal may ask the user first; leave them time to answer.
constexpr unsigned kAnswerSeconds = 120;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

Expected<std::string> read_uri(const std::string& uri) {
  using E = Expected<std::string>;
  GError* raw = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, &raw);
  ErrorPtr error(raw);
  if (!path) return E::failure("桌面门户的截图无法读取: " + std::string(error->message));
  gchar* bytes = nullptr;
  gsize size = 0;
  raw = nullptr;
  bool ok = g_file_get_contents(path, &bytes, &size, &raw);
  error.reset(raw);
  g_free(path);
  if (!ok) return E::failure("桌面门户的截图无法读取: " + std::string(error->message));
  // The size is passed along because picture data may hold zero bytes, which would cut a plain C
  // string short.
  std::string out(bytes, size);
  g_free(bytes);
  return out;
}

// The region as 8-bit RGBA, whatever channels the picture was decoded with.
image::Image crop_rgba(const image::Image& src, const Monitor& r) {
  image::Image out;
  out.width = r.width;
  out.height = r.height;
  out.channels = 4;
  out.pixels.resize(std::size_t(r.width) * r.height * 4);
  uint8_t* o = out.pixels.data();
  const uint32_t c = src.channels;
  for (uint32_t y = 0; y < r.height; ++y)
    for (uint32_t x = 0; x < r.width; ++x, o += 4) {
      // Rows are src.width pixels long without padding: with r.x 10, r.y 2, a picture 100 pixels
      // wide and 3 channels, the first pixel copied starts at byte (2 * 100 + 10) * 3 = 630. The
      // region must lie inside the picture.
      const uint8_t* p = &src.pixels[(std::size_t(r.y + y) * src.width + (r.x + x)) * c];
      if (c >= 3) {
        o[0] = p[0], o[1] = p[1], o[2] = p[2];
        o[3] = c == 4 ? p[3] : 255;
      } else {
        // One or two channels mean grey, repeated into red, green and blue; a second channel is
        // the alpha.
        o[0] = o[1] = o[2] = p[0];
        o[3] = c == 2 ? p[1] : 255;
      }
    }
  return out;
}

class PortalScreen final : public Screen {
 public:
  PortalScreen(RunOnUi run_on_ui, std::function<GtkWindow*()> main_window)
      : run_on_ui_(std::move(run_on_ui)), main_window_(std::move(main_window)) {}

  // There is no global pointer: a point on the main window's monitor stands in.
  Expected<Point> pointer() override {
    Layout layout = read_layout();
    auto index = monitor_for_main_window(layout.monitors, layout.main);
    if (!index) return Expected<Point>::failure("no monitor is connected");
    const Monitor& m = layout.monitors[*index];
    // The middle of the monitor in layout coordinates: x 1920 and width 2560 give 1920 + 1280 =
    // 3200.
    return Point{static_cast<int32_t>(m.x + m.width / 2), static_cast<int32_t>(m.y + m.height / 2)};
  }

  Expected<std::vector<Monitor>> monitors() override {
    Layout layout = read_layout();
    if (layout.monitors.empty()) return Expected<std::vector<Monitor>>::failure("no monitor is connected");
    return layout.monitors;
  }

  Expected<image::Image> grab(const Monitor& target) override {
    using E = Expected<image::Image>;
    auto uri = portal_screenshot(kAnswerSeconds);
    if (!uri) return E::failure(uri.error());
    auto bytes = read_uri(*uri);
    if (!bytes) return E::failure(bytes.error());
    auto picture = image::decode(*bytes);
    if (!picture) return E::failure("桌面门户的截图无法解码: " + picture.error());
    // Read after the portal's answer, which the user may have delayed, so the layout is that of
    // the time the picture is cropped.
    auto region = picture_region(picture->width, picture->height, read_layout().monitors, target);
    if (!region) return E::failure(region.error());
    return crop_rgba(*picture, *region);
  }

 private:
  struct Layout {
    std::vector<Monitor> monitors;
    std::optional<std::size_t> main;
  };

  Layout read_layout() {
    Layout out;
    // Filling a local by reference relies on run_on_ui_ returning only once the lambda has
    // finished or can no longer start. In the second case the layout stays empty, and pointer()
    // and monitors() fail with "no monitor is connected".
    run_on_ui_([&] {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* main_monitor = nullptr;
      if (GtkWindow* main = main_window_())
        if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(main)))
          main_monitor = gdk_display_get_monitor_at_window(display, surface);
      const int n = gdk_display_get_n_monitors(display);
      for (int i = 0; i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        if (r.width <= 0 || r.height <= 0) continue;
        // Taken before the push, the size is the index this monitor is about to get. The loop's i
        // would be wrong after a skipped monitor: with monitor 0 skipped, monitor 1 is stored at
        // index 0.
        if (monitor == main_monitor) out.main = out.monitors.size();
        out.monitors.push_back({r.x, r.y, static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height)});
      }
    });
    return out;
  }

  RunOnUi run_on_ui_;
  std::function<GtkWindow*()> main_window_;
};

}  // namespace

std::unique_ptr<Screen> make_portal_screen(RunOnUi run_on_ui, std::function<GtkWindow*()> main_window) {
  return std::make_unique<PortalScreen>(std::move(run_on_ui), std::move(main_window));
}

void place_full_screen(GtkWindow* window, GtkWidget* content, int x, int y) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* target = gdk_display_get_monitor_at_point(display, x, y);
  // GTK wants the monitor's number while GDK hands out the object, so the number is looked up; 0
  // stands if nothing matches.
  int index = 0;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (gdk_display_get_monitor(display, i) == target) index = i;
  // The compositor sizes a full-screen window; a fixed size would fight it.
  gtk_widget_set_size_request(content, -1, -1);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), index);
}

}  // namespace veskora::platform::linux_shell
