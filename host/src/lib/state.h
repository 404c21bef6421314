#pragma once
// The host's two pieces of managed state. Each sits behind its own lock and
// offers only replace and take, so no caller can hold a lock across a wait.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace veskora {

template <typename T>
class Guarded {
 public:
  void replace(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
};

// The last screenshot as base64 PNG text, waiting for the capture window.
struct CaptureState {
  Guarded<std::string> pending_image;
};

// What the last successful update check found.
struct PendingUpdate {
  std::string version;
  std::optional<std::string> notes;  // null when the manifest has none
  std::string url;
  std::string signature;
};

struct UpdateState {
  Guarded<PendingUpdate> pending_update;
};

}  // namespace veskora
