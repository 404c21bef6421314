// Runs in the web process: hands the stored entries to the app's page as
// strings. The host streams them through a socket (framed_entries.h); a
// thread here reads them and turns each text into UTF-16, and the page's
// thread only wraps that in strings and calls the page. The page's own
// decoding of UTF-8 on its thread cost more than reading the texts, and
// copying them into strings of the page's heap a good part of that again.
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "lib/app_origin.h"
#include "lib/framed_entries.h"
#include "lib/utf16.h"
#include "platform/linux/page_extension.h"

namespace veskora::platform::linux_shell {
namespace {

// Exported by the library but not in its public headers: looked up when first
// needed, so that a library without it still loads this extension, and every
// text is then copied.
using CreateStringNoCopy = JSStringRef (*)(const JSChar* chars, size_t numChars);
CreateStringNoCopy create_string_no_copy() {
  static const auto found =
      reinterpret_cast<CreateStringNoCopy>(dlsym(RTLD_DEFAULT, "JSStringCreateWithCharactersNoCopy"));
  return found;
}

struct FreeUnits {
  void operator()(char16_t* p) const { std::free(p); }
};
using Units = std::unique_ptr<char16_t, FreeUnits>;

struct Text {
  Units units;
  std::size_t size = 0;
};

// Texts this long become strings over their own buffer instead of a copy.
// A string's buffer must outlive it, and the page's strings may live as long
// as its document: the buffers are kept until the page has another document
// (the host keeps no previous document alive: its cache model has no page
// cache) or goes away. Shorter texts, keys among them, are copied: a key may
// become a property name, which the engine keeps beyond any document.
constexpr std::size_t kSharedText = 16 * 1024;

// The buffers behind the strings of each page's current document.
struct DocumentTexts {
  JSGlobalContextRef context = nullptr;
  std::vector<Units> buffers;
};
std::map<WebKitWebPage*, DocumentTexts> kept_texts;  // the page's thread only

void forget_texts(WebKitWebPage* page) {
  auto at = kept_texts.find(page);
  if (at == kept_texts.end()) return;
  JSGlobalContextRelease(at->second.context);
  kept_texts.erase(at);
}

Text to_utf16(std::string_view utf8) {
  auto* units = static_cast<char16_t*>(std::malloc((utf8.size() + 1) * sizeof(char16_t)));
  if (!units) throw std::bad_alloc();
  std::size_t size = utf8_to_utf16(utf8.data(), utf8.size(), units);
  // Chinese text takes a third of the units it has bytes, and long texts are
  // kept as long as the document: the rest goes back
  if (auto* fitted = static_cast<char16_t*>(std::realloc(units, (size + 1) * sizeof(char16_t)))) units = fitted;
  return {Units(units), size};
}

// The receiver's last argument (bridge_script.cpp).
enum class ReadEnd { More = 0, Whole = 1, Broken = 2 };

// One read, shared by its thread and the page's thread.
struct Read {
  WebKitWebPage* page = nullptr;         // held until the reply
  WebKitUserMessage* message = nullptr;  // answered once every entry is handed over
  JSGlobalContextRef context = nullptr;  // the document that asked
  std::string receiver;
  double id = 0;

  std::mutex mutex;
  std::deque<std::pair<Text, Text>> ready;
  bool reading = true;
  bool broken = false;
  bool scheduled = false;
  std::atomic<bool> abandoned{false};  // the document went away
};

JSGlobalContextRef page_context(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// `page`'s string of `text`, over `text`'s buffer when it is long (then kept with the document).
JSValueRef make_string(WebKitWebPage* page, JSGlobalContextRef ctx, Text& text) {
  const auto* units = reinterpret_cast<const JSChar*>(text.units.get());
  CreateStringNoCopy no_copy = create_string_no_copy();
  bool shared = no_copy && text.size >= kSharedText;
  JSStringRef s = shared ? no_copy(units, text.size) : JSStringCreateWithCharacters(units, text.size);
  JSValueRef value = JSValueMakeString(ctx, s);
  JSStringRelease(s);
  if (shared) {
    DocumentTexts& kept = kept_texts[page];
    if (kept.context != ctx) {
      // a new document: the strings of the last one are gone with it
      if (kept.context) JSGlobalContextRelease(kept.context);
      kept.context = JSGlobalContextRetain(ctx);
      kept.buffers.clear();
    }
    kept.buffers.push_back(std::move(text.units));
  }
  return value;
}

void finish(const std::shared_ptr<Read>& read, const char* why) {
  GVariant* params = why ? g_variant_new("(s)", why) : nullptr;
  webkit_user_message_send_reply(read->message, webkit_user_message_new(why ? kEntriesFailed : kEntriesDone, params));
  g_object_unref(read->message);
  g_object_unref(read->page);
  JSGlobalContextRelease(read->context);
}

// On the page's thread: the entries read so far go to the page in one call.
gboolean deliver(gpointer data) {
  auto read = *static_cast<std::shared_ptr<Read>*>(data);
  std::deque<std::pair<Text, Text>> batch;
  bool reading, broken;
  {
    std::lock_guard lock(read->mutex);
    batch.swap(read->ready);
    reading = read->reading;
    broken = read->broken;
    read->scheduled = false;
  }
  if (read->abandoned) return G_SOURCE_REMOVE;
  JSGlobalContextRef ctx = read->context;
  if (page_context(read->page) != ctx) {
    // a new document: this one's entries are for nobody
    read->abandoned = true;
    finish(read, "the page went away during the read");
    return G_SOURCE_REMOVE;
  }
  if (!batch.empty() || !reading) {
    // The arrays are kept from the collector while strings are made; a
    // value only on this thread's heap would not be.
    JSObjectRef keys = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
    JSValueProtect(ctx, keys);
    JSObjectRef values = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
    JSValueProtect(ctx, values);
    unsigned i = 0;
    for (auto& [key, value] : batch) {
      JSObjectSetPropertyAtIndex(ctx, keys, i, make_string(read->page, ctx, key), nullptr);
      JSObjectSetPropertyAtIndex(ctx, values, i, make_string(read->page, ctx, value), nullptr);
      ++i;
    }
    batch.clear();
    JSStringRef name = JSStringCreateWithUTF8CString(read->receiver.c_str());
    JSValueRef receiver = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), name, nullptr);
    JSStringRelease(name);
    // the last call tells the page how the body ended, before the host's reply can
    ReadEnd end = reading ? ReadEnd::More : broken ? ReadEnd::Broken : ReadEnd::Whole;
    JSValueRef args[] = {JSValueMakeNumber(ctx, read->id), keys, values,
                         JSValueMakeNumber(ctx, static_cast<double>(end))};
    bool called = JSValueIsObject(ctx, receiver) && JSObjectIsFunction(ctx, JSValueToObject(ctx, receiver, nullptr));
    if (called) JSObjectCallAsFunction(ctx, JSValueToObject(ctx, receiver, nullptr), nullptr, 4, args, nullptr);
    JSValueUnprotect(ctx, keys);
    JSValueUnprotect(ctx, values);
    if (!called) {
      read->abandoned = true;
      finish(read, "the page has no receiver for the stored entries");
      return G_SOURCE_REMOVE;
    }
  }
  if (!reading) finish(read, broken ? "the stored entries ended inside an entry" : nullptr);
  return G_SOURCE_REMOVE;
}

void schedule(const std::shared_ptr<Read>& read) {
  // under read->mutex
  if (read->scheduled) return;
  read->scheduled = true;
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &deliver, new std::shared_ptr<Read>(read),
                             [](gpointer data) { delete static_cast<std::shared_ptr<Read>*>(data); });
}

void read_entries(std::shared_ptr<Read> read, int fd) {
  FramedEnd end = read_framed_entries(fd_source(fd), [&](std::string_view key, std::string_view value) {
    if (read->abandoned) return false;
    auto entry = std::make_pair(to_utf16(key), to_utf16(value));
    std::lock_guard lock(read->mutex);
    read->ready.push_back(std::move(entry));
    schedule(read);
    return true;
  });
  // closing first: a host still writing learns at once that nobody reads
  ::close(fd);
  std::lock_guard lock(read->mutex);
  read->reading = false;
  read->broken = end == FramedEnd::Broken;
  schedule(read);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kEntriesMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  const char* uri = webkit_web_page_get_uri(page);
  int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  if (fd < 0 || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sd)")) || !uri || !bridge::is_app_uri(uri)) {
    if (fd >= 0) ::close(fd);
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new(kEntriesFailed,
                                                           g_variant_new("(s)", "not an app page's stored entries")));
    return TRUE;
  }
  auto read = std::make_shared<Read>();
  read->page = WEBKIT_WEB_PAGE(g_object_ref(page));
  read->message = WEBKIT_USER_MESSAGE(g_object_ref(message));
  read->context = JSGlobalContextRetain(page_context(page));
  const char* receiver = nullptr;
  g_variant_get(params, "(&sd)", &receiver, &read->id);
  read->receiver = receiver;
  std::thread(read_entries, read, fd).detach();
  return TRUE;
}

// A new document in a page's main frame: the strings of its last one are unreachable now.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (webkit_frame_is_main_frame(frame)) forget_texts(page);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(&on_message), nullptr);
  g_object_weak_ref(
      G_OBJECT(page), [](gpointer, GObject* gone) { forget_texts(reinterpret_cast<WebKitWebPage*>(gone)); }, nullptr);
}

}  // namespace
}  // namespace veskora::platform::linux_shell

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using namespace veskora::platform::linux_shell;
  g_signal_connect(extension, "page-created", G_CALLBACK(&on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(&on_window_object_cleared),
                   nullptr);
}
