/*
 * Asks the desktop portal for a screenshot and turns its two-step exchange into one blocking call.
 * The method call itself returns just a request handle; the result arrives later as a Response
 * signal on that handle, which on_response copies into an Answer on the caller's stack. A main
 * context private to the call delivers both that signal and the timeout, so the wait ends on
 * whichever comes first. Once subscribed, failures are collected in one variable, so success and
 * failure share the same cleanup.
 */
#include "platform/linux/portal_request.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace veskora::platform::linux_shell {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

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
  // Response codes are 0 for success, 1 for a cancel by the user and 2 for any other end.
  guint32 code = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &answer->code, &results);
  const char* uri = nullptr;
  // "&s" borrows the text from results, so it is copied before the unref below. A missing uri
  // leaves answer->uri empty, which portal_screenshot reports as a failure of its own.
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
  if (results) g_variant_unref(results);
  answer->done = true;
}

// These errors mean that nothing answers for the interface, as opposed to a portal that is there
// and said no. The distinction changes just the wording of the failure.
bool portal_missing(const GError* e) {
  return g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
         g_error_matches(e, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
}

}  // namespace

// Subscribe to the Response first (the handle path is known in advance from
// our bus name and token), call, then wait on a private main context.
Expected<std::string> portal_screenshot(unsigned answer_seconds) {
  using E = Expected<std::string>;
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!bus) return E::failure(std::string("桌面门户不可用: ") + error->message);
  std::unique_ptr<GDBusConnection, void (*)(gpointer)> bus_ref(bus, g_object_unref);

  std::string token = "veskora" + std::to_string(g_random_int());
  // The portal builds the request path from the caller's bus name without its colon and with dots
  // as underscores: ":1.42" gives "1_42", and with the token "veskora7" the path ends in
  // /request/1_42/veskora7.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  std::replace(sender.begin(), sender.end(), '.', '_');
  std::string handle = std::string(kPortalPath) + "/request/" + sender + "/" + token;

  GMainContext* context = g_main_context_new();
  // GDBus delivers a signal to the context that was the thread's default when it was subscribed
  // to, so this push has to come before subscribe().
  g_main_context_push_thread_default(context);
  Answer answer;
  auto subscribe = [&](const std::string& path) {
    return g_dbus_connection_signal_subscribe(bus, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(),
                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_response, &answer, nullptr);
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
    failure = (portal_missing(error.get()) ? "桌面门户不可用: " : "桌面门户拒绝了截图: ") + std::string(error->message);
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
    GSource* timer = g_timeout_source_new_seconds(answer_seconds);
    g_source_set_callback(
        timer,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
    // On the private context the timer also wakes the blocking iteration below, which could
    // otherwise wait forever on a silent portal.
    g_source_attach(timer, context);
    while (!answer.done && !timed_out) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!answer.done) {
      // Withdraws the unanswered request. With no callback given, the outcome of Close is ignored
      // and nothing waits for it.
      g_dbus_connection_call(bus, kPortal, handle.c_str(), "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      failure = "桌面门户没有应答";
    } else if (answer.code == 1) {
      failure = "截图已取消";
    } else if (answer.code != 0) {
      failure = "桌面门户拒绝了截图";
    } else if (answer.uri.empty()) {
      failure = "桌面门户没有给出截图";
    }
  }
  // The subscription holds a pointer to the local answer, so it has to end before this function
  // returns.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  // Let the unsubscription's pending work run before the context goes.
  while (g_main_context_iteration(context, FALSE)) {}
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (failure) return E::failure(*failure);
  return answer.uri;
}

}  // namespace veskora::platform::linux_shell
