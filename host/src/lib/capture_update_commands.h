#pragma once
// The region screenshot commands and the self-update commands.

#include <chrono>
#include <functional>
#include <string>

#include "veskora/update.h"

namespace veskora {

class CommandTable;

struct CaptureTiming {
  std::chrono::milliseconds hide_wait{350};     // the main window must be gone from the screen
  std::chrono::milliseconds destroy_wait{150};  // an old capture window must be gone
};

// start_capture, request_capture_image, finish_capture, cancel_capture.
void register_capture_commands(CommandTable& table, CaptureTiming timing = {});

// The updater's settings: the build's values, overridable at run time by
// VESKORA_UPDATE_BASE_URL, VESKORA_UPDATE_PUBKEY and VESKORA_UPDATE_MAX_BYTES.
update::Settings update_settings();

// update_status, check_update, install_update. Settings are read at each
// call; check_update may name another feed (baseUrl), never another key. After a
// successful install `relaunch` starts the new executable and ends this
// process; tests pass their own of both.
using SettingsSource = std::function<update::Settings()>;
using Relauncher = std::function<void(const std::string& executable)>;
void register_update_commands(CommandTable& table, SettingsSource settings = update_settings,
                              Relauncher relaunch = nullptr);

}  // namespace veskora
