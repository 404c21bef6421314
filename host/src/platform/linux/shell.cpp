// The GTK 3 + WebKitGTK shell: windows, the app scheme, the bridge, the
// navigation policy and WebDriver automation.

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/bridge.h"
#include "lib/shell.h"
#include "platform/linux/bridge_script.h"
#include "platform/linux/extension_file.h"
#include "platform/linux/page_extension.h"
#include "platform/linux/painting.h"
#include "platform/linux/portal_screen.h"
#include "platform/linux/x11_screen.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace veskora::platform {
namespace {

using linux_shell::bridge_script;
using nlohmann::json;

const std::string kScheme(bridge::kScheme);
const std::string kOrigin(bridge::kOrigin);

// Workers still busy this long after the last window closed are abandoned:
// the process ends without them (an update check may wait minutes).
constexpr auto kCloseGrace = std::chrono::milliseconds(1000);

bool is_app_uri(const char* uri) { return uri && bridge::is_app_uri(uri); }

template <typename T>
struct GObjectDeleter {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

class LinuxShell;

struct HostWindow {
  LinuxShell* shell = nullptr;
  std::uint64_t id = 0;  // the bridge's sender
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // owned by the view
  bool closing = false;                         // waiting for the page's last save
};

class LinuxShell final : public Shell {
 public:
  LinuxShell(const ShellConfig& config, HostServices& services)
      : config_(config),
        services_(services),
        ui_thread_(std::this_thread::get_id()),
        bridge_(services.commands, services.window_ops, bridge::make_nonce()),
        script_(bridge_script(bridge_.nonce(), config.version)) {}

  ~LinuxShell() override { release_web_context(); }

  // Once the loop has ended: lets WebKit finish with its data while workers
  // may still hold on to the shell.
  void release_web_context() {
    if (context_) g_object_unref(context_);
    context_ = nullptr;
  }

  RunResult run() {
    // Capture workers open display connections of their own next to the toolkit's.
    XInitThreads();
    // Painting on the CPU, the toolkit needs no GL either, and its GL probe at
    // display open loads and sets up the software rasteriser: a good part of
    // the time to the first paint. Read once there, and not passed on to the
    // programs started from here (a browser opening a link).
    const bool without_gl = painting_ == linux_shell::Painting::Cpu && !g_getenv("GDK_GL");
    if (without_gl) g_setenv("GDK_GL", "disable", TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (without_gl) g_unsetenv("GDK_GL");
    if (!opened) return {1, "cannot open a display (is DISPLAY set?)"};
    // The web process is the longest step to the first paint: it starts
    // with the main page's load, so everything else comes after that.
    create_context();
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display))
      screen_ = linux_shell::make_x11_screen(DisplayString(gdk_x11_display_get_xdisplay(display)));
    else
      screen_ = linux_shell::make_portal_screen([this](const std::function<void()>& fn) { run_on_ui(fn); },
                                                [this] { return main_window(); });
    GtkSettings* settings = gtk_settings_get_default();
    if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &system_prefers_dark_, nullptr);

    const auto& mw = config_.main_window;
    HostWindow* main = create_host_window(mw.label, mw.title, config_.automation, kOrigin + mw.page);
    if (!main) return {1, "cannot create the main window"};
    gtk_window_set_default_size(main->window, mw.width, mw.height);
    GdkGeometry hints{};
    hints.min_width = mw.min_width;
    hints.min_height = mw.min_height;
    gtk_window_set_geometry_hints(main->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(main->window, mw.decorated);
    gtk_window_set_resizable(main->window, mw.resizable);
    gtk_window_set_position(main->window, GTK_WIN_POS_CENTER);
    gtk_widget_show_all(GTK_WIDGET(main->window));
    gtk_window_present(main->window);

    gtk_main();
    return {0, {}};
  }

  // ---- Shell -------------------------------------------------------------

  void emit(const std::string& label, const std::string& event, const json& payload) override {
    std::string script = bridge_.event_script(event, payload);
    post_to_ui([this, label, script] {
      for (auto& w : windows_)
        if (w->label == label && is_app_uri(webkit_web_view_get_uri(w->view)))
          webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

  void post_to_ui(std::function<void()> fn) override {
    if (closing_) return;  // the loop is gone or going: nothing would run it
    // Runs only while the loop lives: after the close the shell's windows are gone.
    auto* boxed = new std::function<void()>([open = open_, fn = std::move(fn)] {
      if (*open) fn();
    });
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // From a worker, waits for the UI thread; after the close it gives up
  // without running `fn`, so a command still in flight ends instead of
  // waiting for a loop that is gone.
  void run_on_ui(const std::function<void()>& fn) override {
    if (std::this_thread::get_id() == ui_thread_) return fn();
    struct Call {
      std::mutex mutex;
      std::condition_variable cv;
      bool started = false, done = false;
    };
    auto call = std::make_shared<Call>();
    post_to_ui([call, &fn] {
      {
        std::lock_guard lock(call->mutex);
        call->started = true;
      }
      fn();
      std::lock_guard lock(call->mutex);
      call->done = true;
      call->cv.notify_all();
    });
    // Queued work only runs while `open_` holds, which ends together with
    // `closing_` on the UI thread: a call not started by then never starts.
    std::unique_lock lock(call->mutex);
    while (!call->done && !(closing_ && !call->started)) call->cv.wait_for(lock, std::chrono::milliseconds(50));
  }

  bool closing() const override { return closing_; }

  void window_operation(std::uint64_t id, WindowOp op) override {
    HostWindow* w = find(id);
    if (!w) return;
    GtkWindow* win = w->window;
    switch (op) {
      case WindowOp::Minimize: gtk_window_iconify(win); break;
      case WindowOp::ToggleMaximize:
        if (gtk_window_is_maximized(win)) gtk_window_unmaximize(win);
        else gtk_window_maximize(win);
        break;
      case WindowOp::Close: gtk_window_close(win); break;
      case WindowOp::StartDragging: {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(win));
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(win, 1, x, y, gtk_get_current_event_time());
        break;
      }
    }
  }

  bool window_maximized(std::uint64_t id) override {
    HostWindow* w = find(id);
    return w && gtk_window_is_maximized(w->window);
  }

  void set_theme(std::optional<bool> dark) override {
    GtkSettings* s = gtk_settings_get_default();
    if (!s) return;
    gboolean want = dark ? gboolean(*dark) : system_prefers_dark_, now = FALSE;
    g_object_get(s, "gtk-application-prefer-dark-theme", &now, nullptr);
    // Any store reloads the whole theme, the same value too (tens of ms), and
    // the page asks at every start, just as its first frame is due.
    if (!now != !want) g_object_set(s, "gtk-application-prefer-dark-theme", want, nullptr);
  }

  void send_entries(std::uint64_t id, int fd, double read_id,
                    std::function<void(std::optional<std::string>)> done) override {
    HostWindow* w = find(id);
    // only an app page: no other origin ever gets the collection
    if (!w || !is_app_uri(webkit_web_view_get_uri(w->view))) {
      ::close(fd);
      return done("not an app page");
    }
    GUnixFDList* fds = g_unix_fd_list_new();
    bool added = g_unix_fd_list_append(fds, fd, nullptr) >= 0;
    ::close(fd);
    if (!added) {
      g_object_unref(fds);
      return done("cannot pass the stored entries to the page");
    }
    GVariant* params = g_variant_new("(sd)", bridge::store_function_name(bridge_.nonce()).c_str(), read_id);
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(linux_shell::kEntriesMessage, params, fds);
    g_object_unref(fds);
    using Done = std::function<void(std::optional<std::string>)>;
    webkit_web_view_send_message_to_page(
        w->view, message, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          GError* error = nullptr;
          WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (!reply) {
            std::string why = std::string("the page did not take the stored entries: ") + error->message;
            g_error_free(error);
            return (*done)(why);
          }
          std::optional<std::string> why;
          if (g_strcmp0(webkit_user_message_get_name(reply), linux_shell::kEntriesDone) != 0) {
            GVariant* params = webkit_user_message_get_parameters(reply);
            const char* text = nullptr;
            if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) g_variant_get(params, "(&s)", &text);
            why = text ? text : "the page did not take the stored entries";
          }
          g_object_unref(reply);
          (*done)(why);
        },
        new Done(std::move(done)));
  }

  bool window_exists(const std::string& label) override { return find(label) != nullptr; }

  void show_window(const std::string& label, bool focus) override {
    if (HostWindow* w = find(label)) {
      gtk_widget_show_all(GTK_WIDGET(w->window));
      if (focus) gtk_window_present(w->window);
    }
  }

  void hide_window(const std::string& label) override {
    if (HostWindow* w = find(label)) gtk_widget_hide(GTK_WIDGET(w->window));
  }

  void destroy_window(const std::string& label) override {
    if (HostWindow* w = find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
  }

  std::optional<std::string> create_window(const WindowSpec& spec) override {
    if (find(spec.label)) return "window " + spec.label + " already exists";
    // Under WebDriver every window is drivable, so tests can reach the capture page.
    HostWindow* w = create_host_window(spec.label, spec.title, config_.automation);
    if (!w) return "cannot create window " + spec.label;
    gtk_window_set_decorated(w->window, spec.decorated);
    gtk_window_set_resizable(w->window, spec.resizable);
    gtk_window_set_keep_above(w->window, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(w->window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(w->window, spec.skip_taskbar);
    if (!spec.shadow) {
      // No client-side frame means no shadow margin around the page either.
      gtk_window_set_titlebar(w->window, nullptr);
      gtk_widget_set_app_paintable(GTK_WIDGET(w->window), FALSE);
    }
    // The coordinates are physical pixels; GTK places in logical ones.
    int scale = gdk_window_get_scale_factor(gdk_get_default_root_window());
    if (scale < 1) scale = 1;
    int width = std::max(1, spec.width / scale), height = std::max(1, spec.height / scale);
    // A window that cannot be resized takes its content's size, so the page asks for it.
    gtk_widget_set_size_request(GTK_WIDGET(w->view), width, height);
    gtk_window_set_default_size(w->window, width, height);
    gtk_window_set_gravity(w->window, GDK_GRAVITY_STATIC);
    gtk_window_move(w->window, spec.x / scale, spec.y / scale);
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(w->window))))
      linux_shell::place_full_screen(w->window, GTK_WIDGET(w->view), spec.x, spec.y);
    webkit_web_view_load_uri(w->view, (kOrigin + spec.route).c_str());
    gtk_widget_realize(GTK_WIDGET(w->window));
    return std::nullopt;
  }

  Screen* screen() override { return screen_.get(); }

 private:
  HostWindow* find(const std::string& label) {
    for (auto& w : windows_)
      if (w->label == label) return w.get();
    return nullptr;
  }

  GtkWindow* main_window() {
    HostWindow* main = find(config_.main_window.label);
    return main ? main->window : nullptr;
  }

  HostWindow* find(std::uint64_t id) {
    for (auto& w : windows_)
      if (w->id == id) return w.get();
    return nullptr;
  }

  void create_context() {
    WebKitWebsiteDataManager* data = nullptr;
    const char* data_dir_env = g_getenv("VESKORA_DATA_DIR");
    if (config_.automation && !data_dir_env) {
      // A driven session must never touch the user's own collection.
      data = webkit_website_data_manager_new_ephemeral();
    } else {
      std::string base = data_dir_env ? data_dir_env : std::string(g_get_user_data_dir()) + "/" + config_.identifier;
      std::string cache =
          data_dir_env ? base + "/cache" : std::string(g_get_user_cache_dir()) + "/" + config_.identifier;
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                             nullptr);
    }
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // One app served from memory, with client-side routes: the browser-sized
    // page and resource caches would only hold copies of what is at hand.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme.c_str());
    webkit_web_context_register_uri_scheme(context_, kScheme.c_str(), &LinuxShell::on_scheme_request, this, nullptr);
    // The web process's half of the collection's load (page_extension.cpp);
    // without it every load fails, visibly.
    std::string extensions = linux_shell::extension_folder(config_.identifier);
    if (!extensions.empty()) webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());

    if (config_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&LinuxShell::on_automation_started), this);
    }
  }

  // `first_page` is loaded as soon as the view exists, before the window
  // around it is built: the web process starts meanwhile.
  HostWindow* create_host_window(const std::string& label, const std::string& title, bool automated,
                                 const std::string& first_page = {}) {
    auto w = std::make_unique<HostWindow>();
    w->shell = this;
    w->id = ++last_window_id_;
    w->label = label;
    w->content = webkit_user_content_manager_new();
    const char* allow[] = {"veskora://app/*", nullptr};
    WebKitUserScript* user_script = webkit_user_script_new(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(w->content, user_script);
    webkit_user_script_unref(user_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "veskora", nullptr);
    g_signal_connect(w->content, "script-message-with-reply-received::veskora", G_CALLBACK(&LinuxShell::on_message),
                     w.get());

    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                           w->content, "is-controlled-by-automation", automated, nullptr));
    g_object_unref(w->content);  // the view holds it now
    WebKitSettings* settings = webkit_web_view_get_settings(w->view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, g_getenv("VESKORA_DEVTOOLS") != nullptr);
    if (painting_ == linux_shell::Painting::Cpu)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(&LinuxShell::on_decide_policy), w.get());
    g_signal_connect(w->view, "create", G_CALLBACK(&LinuxShell::on_create), w.get());
    if (!first_page.empty()) webkit_web_view_load_uri(w->view, first_page.c_str());

    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w->window, title.c_str());
    gtk_window_set_role(w->window, label.c_str());
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    g_signal_connect(w->window, "destroy", G_CALLBACK(&LinuxShell::on_window_destroy), w.get());
    g_signal_connect(w->window, "delete-event", G_CALLBACK(&LinuxShell::on_delete), w.get());
    g_signal_connect(w->window, "configure-event", G_CALLBACK(&LinuxShell::on_configure), w.get());
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(&LinuxShell::on_window_state), w.get());

    windows_.push_back(std::move(w));
    return windows_.back().get();
  }

  // ---- the app scheme ----------------------------------------------------

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    assets::Response response;
    if (is_app_uri(webkit_uri_scheme_request_get_uri(request))) {
      response = self->services_.assets.resolve(path);
    } else {
      response = self->services_.assets.resolve("/404.html");
      response.status = 404;
    }
    gsize size = response.body.size();
    finish_scheme_request(request, response.status, response.mime.c_str(), g_bytes_new(response.body.data(), size));
  }

  // Answers with `bytes` (taken over).
  static void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* mime, GBytes* bytes) {
    gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    finish_scheme_stream(request, status, mime, stream, static_cast<gint64>(size));
  }

  // Answers with what `stream` (taken over) gives; `size` -1 when unknown.
  static void finish_scheme_stream(WebKitURISchemeRequest* request, int status, const char* mime, GInputStream* stream,
                                   gint64 size) {
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 403 ? "Forbidden" : "Error";
    webkit_uri_scheme_response_set_status(reply, status, reason);
    webkit_uri_scheme_response_set_content_type(reply, mime);
    // Explicit headers so fetch() in the page sees the type too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime);
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
  }

  // ---- the bridge ----------------------------------------------------------

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* w = static_cast<HostWindow*>(data);
    LinuxShell* self = w->shell;
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    std::string raw;
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      raw = text;
      g_free(text);
    }
    const char* uri = webkit_web_view_get_uri(w->view);
    CommandContext ctx{*self, self->services_.capture, self->services_.update, w->id};
    self->bridge_.handle(raw, uri ? uri : "", ctx, self->services_.workers, [reply, js](std::string text) {
      JSCValue* result = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
    return TRUE;
  }

  // ---- navigation policy -------------------------------------------------

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* w = static_cast<HostWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    std::string_view u = uri ? uri : "";

    bool inert = u == "about:blank" || u == "about:srcdoc" || u.starts_with("data:") || u.starts_with("blob:");
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_app_uri(uri) || inert)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Everything else leaves the app: the system browser opens web links the
    // user followed; the window itself never shows another origin.
    bool web = u.starts_with("http://") || u.starts_with("https://") || u.starts_with("mailto:");
    if (web && !w->shell->config_.automation && webkit_navigation_action_is_user_gesture(action))
      gtk_show_uri_on_window(w->window, uri, GDK_CURRENT_TIME, nullptr);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // ---- window events -----------------------------------------------------

  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<HostWindow*>(data);
    w->shell->notify_resized(*w);
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
    auto* w = static_cast<HostWindow*>(data);
    w->shell->notify_resized(*w);
    return FALSE;
  }

  void notify_resized(HostWindow& w) {
    std::string script = bridge_.event_script("__window-resized", nullptr);
    if (is_app_uri(webkit_web_view_get_uri(w.view)))
      webkit_web_view_evaluate_javascript(w.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // ---- closing: the page's last save reaches the disk first ------------------

  static constexpr guint kCloseWaitMs = 2000;

  struct CloseRequest {
    LinuxShell* shell;
    HostWindow* window;
  };

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<HostWindow*>(data);
    // A close from outside the page (the window manager's close, Alt+F4): the
    // capture window goes the way of cancel_capture, so the main window comes
    // back instead of the app lingering with no window at all.
    if (w->label == "capture") {
      LinuxShell* self = w->shell;
      CommandContext ctx{*self, self->services_.capture, self->services_.update, w->id};
      self->services_.commands.dispatch("cancel_capture", json::object(), ctx, self->services_.workers, [](Outcome) {});
      return TRUE;
    }
    if (w->closing || !is_app_uri(webkit_web_view_get_uri(w->view))) return FALSE;
    w->closing = true;
    // The page flushes its pending changes and answers when they are committed;
    // a page that does not answer holds the window at most kCloseWaitMs.
    webkit_web_view_call_async_javascript_function(
        w->view, "return window.__veskoraFlush ? await window.__veskoraFlush() : true;", -1, nullptr, nullptr, nullptr,
        nullptr, &LinuxShell::on_flushed, new CloseRequest{w->shell, w});
    g_timeout_add(kCloseWaitMs, &LinuxShell::on_close_wait_over, new CloseRequest{w->shell, w});
    return TRUE;
  }

  static void on_flushed(GObject* view, GAsyncResult* result, gpointer data) {
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
      g_object_unref(value);
    finish_close(static_cast<CloseRequest*>(data));
  }

  static gboolean on_close_wait_over(gpointer data) {
    finish_close(static_cast<CloseRequest*>(data));
    return G_SOURCE_REMOVE;
  }

  static void finish_close(CloseRequest* request) {
    auto& list = request->shell->windows_;
    // the other path may have closed it already
    bool open = std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.get() == request->window; });
    if (open) gtk_widget_destroy(GTK_WIDGET(request->window->window));
    delete request;
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<HostWindow*>(data);
    LinuxShell* self = w->shell;
    auto& list = self->windows_;
    list.erase(std::remove_if(list.begin(), list.end(), [w](const auto& p) { return p.get() == w; }), list.end());
    // The application ends when its last window closes.
    if (list.empty()) {
      self->closing_ = true;
      *self->open_ = false;
      gtk_main_quit();
    }
  }

  // ---- automation ----------------------------------------------------------

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->config_.product_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(self->config_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&LinuxShell::on_automation_create_view), data);
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<LinuxShell*>(data);
    // The first browsing context the driver asks for is the main window.
    if (!self->main_handed_to_driver_) {
      self->main_handed_to_driver_ = true;
      if (HostWindow* main = self->find(self->config_.main_window.label)) return main->view;
    }
    HostWindow* extra = self->create_host_window("automation", "Veskora", true);
    gtk_window_set_default_size(extra->window, 1024, 700);
    gtk_widget_show_all(GTK_WIDGET(extra->window));
    return extra->view;
  }

  const ShellConfig& config_;
  HostServices& services_;
  std::thread::id ui_thread_;
  bridge::Bridge bridge_;
  const std::string script_;  // the page script, the same for every window
  // Decided once: the machine's render nodes do not come and go while it runs.
  const linux_shell::Painting painting_ = linux_shell::choose_painting();
  std::atomic<bool> closing_{false};
  // Shared with queued UI work, which may outlive the shell.
  std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(true);
  std::uint64_t last_window_id_ = 0;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<HostWindow>> windows_;
  gboolean system_prefers_dark_ = FALSE;
  bool main_handed_to_driver_ = false;
  std::unique_ptr<Screen> screen_;
};

}  // namespace

RunResult run(const ShellConfig& config, HostServices& services) {
  LinuxShell shell(config, services);
  RunResult result = shell.run();
  shell.release_web_context();
  // Commands still running hold the shell; those that do not end soon (a
  // network wait) are abandoned with the process rather than kept without a window.
  if (!services.workers.wait_idle(kCloseGrace)) process::exit_now(result.exit_code);
  return result;
}

}  // namespace veskora::platform
