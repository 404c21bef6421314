#pragma once
// What commands may ask of the windowing shell. The Linux implementation lives
// in platform/linux; nothing here names a toolkit type.

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "screen.h"

namespace veskora {

// A window to create on demand (the capture window). Coordinates are physical pixels.
struct WindowSpec {
  std::string label;
  std::string route;  // app path, e.g. "/capture"
  std::string title;
  int x = 0, y = 0, width = 800, height = 600;
  bool decorated = false;
  bool resizable = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
};

// The window operations a page asks for its own window.
enum class WindowOp { StartDragging, Minimize, ToggleMaximize, Close };

class Shell {
 public:
  virtual ~Shell() = default;

  // Delivers a host event to every window with this label. Any thread.
  virtual void emit(const std::string& label, const std::string& event, const nlohmann::json& payload) = 0;

  // Queues `fn` to run on the UI thread. Any thread.
  virtual void post_to_ui(std::function<void()> fn) = 0;

  // Runs `fn` on the UI thread and waits until it has run. From a worker only
  // (on the UI thread it runs `fn` at once).
  virtual void run_on_ui(const std::function<void()>& fn) = 0;

  // Window operations; UI thread only (use run_on_ui from a worker).
  virtual bool window_exists(const std::string& label) = 0;
  virtual void show_window(const std::string& label, bool focus) = 0;
  virtual void hide_window(const std::string& label) = 0;
  virtual void destroy_window(const std::string& label) = 0;
  // Creates the window hidden; the caller shows it once it is placed.
  virtual std::optional<std::string> create_window(const WindowSpec& spec) = 0;

  // Window operations on the window that sent the call (CommandContext::sender);
  // UI thread only. A window that is gone is ignored.
  virtual void window_operation(std::uint64_t /*window*/, WindowOp /*op*/) {}
  virtual bool window_maximized(std::uint64_t /*window*/) { return false; }
  // Hands `fd` (taken over), the read end of the stored entries' framed body
  // (framed_entries.h), to the page of `window` for its read `read_id`;
  // `done` gets nullopt once the page has every entry, else why it has not.
  // UI thread only.
  virtual void send_entries(std::uint64_t /*window*/, int fd, double /*read_id*/,
                            std::function<void(std::optional<std::string>)> done) {
    ::close(fd);
    done("no page here takes the stored entries");
  }
  // The theme of the main window's frame; nullopt follows the system.
  virtual void set_theme(std::optional<bool> /*dark*/) {}

  // True once the application is closing: no window will show again, and
  // work that would outlast the user's close (an install) must not start.
  virtual bool closing() const { return false; }

  // The screen the capture commands read; null where the platform has none.
  virtual Screen* screen() { return nullptr; }
};

}  // namespace veskora
