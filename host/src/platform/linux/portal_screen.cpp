#include "platform/linux/portal_screen.h"

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "lib/monitor_choice.h"

namespace veskora::platform::linux_shell {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
// The portal may ask the user first; leave them time to answer.
constexpr guint kAnswerSeconds = 120;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct Answer {
  bool done = false;
  guint32 code = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &answer->code, &results);
  const char* uri = nullptr;
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
  if (results) g_variant_unref(results);
  answer->done = true;
}

bool portal_missing(const GError* e) {
  return g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
         g_error_matches(e, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
}

// One Screenshot request: subscribe to its Response first (the handle path
// is known in advance from our bus name and token), call, then wait on a
// private main context so the UI thread's loop is never entered from here.
Expected<std::string> portal_screenshot() {
  using E = Expected<std::string>;
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!bus) return E::failure(std::string("桌面门户不可用: ") + error->message);
  std::unique_ptr<GDBusConnection, void (*)(gpointer)> bus_ref(bus, g_object_unref);

  std::string token = "veskora" + std::to_string(g_random_int());
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  std::replace(sender.begin(), sender.end(), '.', '_');
  std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;

  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Answer answer;
  auto subscribe = [&](const std::string& path) {
    return g_dbus_connection_signal_subscribe(bus, kPortal, "org.freedesktop.portal.Request", "Response",
                                              path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_response,
                                              &answer, nullptr);
  };
  guint subscription = subscribe(handle);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
  raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(bus, kPortal, kPortalPath, "org.freedesktop.portal.Screenshot",
                                               "Screenshot", g_variant_new("(sa{sv})", "", &options),
                                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
  error.reset(raw);

  std::optional<std::string> failure;
  if (!reply) {
    failure = (portal_missing(error.get()) ? "桌面门户不可用: " : "桌面门户拒绝了截图: ") +
              std::string(error->message);
  } else {
    const char* returned = nullptr;
    g_variant_get(reply.get(), "(&o)", &returned);
    // Portals older than the handle_token convention answer on a path of their own.
    if (returned && handle != returned) {
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      handle = returned;
      subscription = subscribe(handle);
    }
    bool timed_out = false;
    GSource* timer = g_timeout_source_new_seconds(kAnswerSeconds);
    g_source_set_callback(
        timer, [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
    g_source_attach(timer, context);
    while (!answer.done && !timed_out) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!answer.done) {
      g_dbus_connection_call(bus, kPortal, handle.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                             nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      failure = "桌面门户没有应答";
    } else if (answer.code == 1) {
      failure = "截图已取消";
    } else if (answer.code != 0) {
      failure = "桌面门户拒绝了截图";
    } else if (answer.uri.empty()) {
      failure = "桌面门户没有给出截图";
    }
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  // Let the unsubscription's pending work run before the context goes.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (failure) return E::failure(*failure);
  return answer.uri;
}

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
      const uint8_t* p = &src.pixels[(std::size_t(r.y + y) * src.width + (r.x + x)) * c];
      if (c >= 3) {
        o[0] = p[0], o[1] = p[1], o[2] = p[2];
        o[3] = c == 4 ? p[3] : 255;
      } else {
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
    return Point{static_cast<int32_t>(m.x + m.width / 2), static_cast<int32_t>(m.y + m.height / 2)};
  }

  Expected<std::vector<Monitor>> monitors() override {
    Layout layout = read_layout();
    if (layout.monitors.empty()) return Expected<std::vector<Monitor>>::failure("no monitor is connected");
    return layout.monitors;
  }

  Expected<image::Image> grab(const Monitor& target) override {
    using E = Expected<image::Image>;
    auto uri = portal_screenshot();
    if (!uri) return E::failure(uri.error());
    auto bytes = read_uri(*uri);
    if (!bytes) return E::failure(bytes.error());
    auto picture = image::decode(*bytes);
    if (!picture) return E::failure("桌面门户的截图无法解码: " + picture.error());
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
  int index = 0;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (gdk_display_get_monitor(display, i) == target) index = i;
  // The compositor sizes a full-screen window; a fixed size would fight it.
  gtk_widget_set_size_request(content, -1, -1);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), index);
}

}  // namespace veskora::platform::linux_shell
