#pragma once
// The seam between the toolkit-free host and one platform's shell.

#include <string>

#include "lib/assets.h"
#include "lib/commands.h"
#include "lib/worker_pool.h"

namespace veskora::platform {

struct MainWindowConfig {
  std::string label = "main";
  std::string page = "/";  // index.html; the route path keeps the page's address clean
  std::string title = "Veskora";
  int width = 1280, height = 800;          // logical pixels
  int min_width = 1000, min_height = 640;  // logical pixels
  bool decorated = false;                  // the UI draws its own title bar
  bool resizable = true;
  bool accept_file_drops = true;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  MainWindowConfig main_window;
  bool automation = false;  // started by WebKitWebDriver
};

struct HostServices {
  const assets::AssetSource& assets;
  const CommandTable& commands;
  const CommandTable& window_ops;
  CaptureState& capture;
  UpdateState& update;
  WorkerPool& workers;
};

// Runs the shell until its last window closes. Gives the process exit code, or
// a description of why the shell could not start (the caller reports it).
struct RunResult {
  int exit_code = 0;
  std::string failure;  // empty on a normal end
};
RunResult run(const ShellConfig& config, HostServices& services);

}  // namespace veskora::platform
