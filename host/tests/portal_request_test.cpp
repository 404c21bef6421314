// The portal Screenshot request against a stand-in portal on a private
// session bus: each way it can answer, or not answer, or not be there.
#include "platform/linux/portal_request.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace veskora::platform::linux_shell {
namespace {

// Describes just the one method the tests call: a string and an options dictionary go in, and the
// object path of the request comes out. The registration below takes the first interface, so it
// must stay first here.
constexpr char kXml[] =
    "<node><interface name='org.freedesktop.portal.Screenshot'><method name='Screenshot'>"
    "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/>"
    "</method></interface></node>";

// How the stand-in answers: a Response code and uri, or nothing at all.
struct Behaviour {
  bool respond = true;
  // The cases below use 0 for granted, 1 for cancelled by the user and 2 for refused.
  guint32 code = 0;
  // When null, the results dictionary is sent without a uri key.
  const char* uri = nullptr;
};

// Owns org.freedesktop.portal.Desktop on its own thread and main loop.
class StandInPortal {
 public:
  explicit StandInPortal(Behaviour behaviour) : behaviour_(behaviour) {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] { run(ready); });
    // Waits until the object is registered and the name has been requested, so a test cannot call
    // the portal too early.
    ready.get_future().wait();
  }
  ~StandInPortal() {
    // Ends the loop from the test thread; the join then waits for the cleanup in run, so the next
    // case starts after this connection is closed.
    g_main_loop_quit(loop_);
    thread_.join();
  }

 private:
  void run(std::promise<void>& ready) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered. Without this they would go to the global context, which this thread does not
    // run.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(g_getenv("DBUS_SESSION_BUS_ADDRESS"),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{&StandInPortal::on_call, nullptr, nullptr, {}};
    // Registered before the name is requested, so whoever finds the name also finds the object.
    guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.portal.Desktop",
                                                                7u /* replace any earlier stand-in, do not queue */),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    ready.set_value();
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(bus, object);
    // Dropping the connection gives the name back for the next case.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Answers in two steps, as a portal does: the method returns the path of a request object at
  // once, and the outcome follows as a Response signal on that path.
  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInPortal*>(data);
    GVariant* options = nullptr;
    // The parent string is only borrowed and skipped, while options comes with its own reference,
    // released below.
    g_variant_get(params, "(&s@a{sv})", nullptr, &options);
    // Stays in use if the caller sent no handle_token.
    const char* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // Builds the path from the caller's unique name without its colon, with dots turned into
    // underscores. Sender ":1.5" with token "abc" gives a path ending in "/1_5/abc". The token
    // points into options, so it is copied here before options is released.
    std::string path = std::string("/org/freedesktop/portal/desktop/request/") + (sender + 1) + "/" + token;
    for (char& c : path)
      if (c == '.') c = '_';
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    // The caller has its request path by now but will get no signal, which is the "never answers"
    // case.
    if (!self->behaviour_.respond) return;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (self->behaviour_.uri)
      g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(self->behaviour_.uri));
    // Addressed to the caller alone, on the same path the method returned.
    g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", self->behaviour_.code, &results), nullptr);
  }

  Behaviour behaviour_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

class PortalRequest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  static GTestDBus* bus_;
};
GTestDBus* PortalRequest::bus_ = nullptr;

TEST_F(PortalRequest, AnswersTheUriOrSaysWhyNot) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    const char* want_uri;
    const char* want_error;
  } cases[] = {
      {"granted", {true, 0, "file:///tmp/shot.png"}, "file:///tmp/shot.png", nullptr},
      {"cancelled by the user", {true, 1, nullptr}, nullptr, "截图已取消"},
      {"refused", {true, 2, nullptr}, nullptr, "桌面门户拒绝了截图"},
      {"granted without a picture", {true, 0, nullptr}, nullptr, "桌面门户没有给出截图"},
      {"never answers", {false, 0, nullptr}, nullptr, "桌面门户没有应答"},
  };
  for (const Case& c : cases) {
    StandInPortal portal(c.behaviour);
    auto got = portal_screenshot(1);
    if (c.want_uri) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(*got, c.want_uri) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), c.want_error) << c.name;
    }
  }
}

TEST_F(PortalRequest, NoPortalOnTheBus) {
  auto got = portal_screenshot(1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("桌面门户不可用: ", 0), 0u) << got.error();
}

}  // namespace
}  // namespace veskora::platform::linux_shell
