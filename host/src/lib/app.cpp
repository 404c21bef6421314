#include "app.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

#include "assets.h"
#include "cli.h"
#include "collection_store.h"
#include "commands.h"
#include "identity.h"
#include "platform/platform.h"
#include "state.h"
#include "worker_pool.h"

namespace veskora {
namespace {

struct Options {
  const char* dev_ui = nullptr;  // serve this directory instead of the embedded build
  bool automation = false;
};

Options parse(int argc, char** argv) {
  Options o;
  if (const char* env = std::getenv("VESKORA_DEV_UI"); env && *env) o.dev_ui = env;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--automation") o.automation = true;
    else if (a == "--dev-ui" && i + 1 < argc) o.dev_ui = argv[++i];
    else if (a.starts_with("--dev-ui=")) o.dev_ui = argv[i] + std::strlen("--dev-ui=");
  }
  return o;
}

}  // namespace

int run_app(int argc, char** argv) {
  // `veskora ocr …` and `veskora collect …` answer on the terminal and never
  // start the shell, so they work without a display.
  if (auto code = run_command_line(argc, argv, std::cout, std::cerr)) return *code;

  Options options = parse(argc, argv);

  // Registered in this order before the shell starts: capture state, update
  // state, then the command handler.
  CaptureState capture;
  UpdateState update;
  configure_collection_store(collection_store_path(identity::kIdentifier, options.automation));
  CommandTable commands;
  register_commands(commands);
  CommandTable window_ops;
  register_window_operations(window_ops);
  // Enough workers that a 15 s page fetch or an OCR run never holds up the
  // other asynchronous commands; idle threads cost next to nothing.
  WorkerPool workers(8);

  std::unique_ptr<assets::AssetSource> source;
  if (options.dev_ui) source = std::make_unique<assets::DirectorySource>(options.dev_ui);
  else source = std::make_unique<assets::TableSource>(assets::embedded_assets());

  platform::ShellConfig config;
  config.product_name = identity::kProductName;
  config.version = identity::kVersion;
  config.identifier = identity::kIdentifier;
  config.automation = options.automation;

  platform::HostServices services{*source, commands, window_ops, capture, update, workers};
  platform::RunResult result = platform::run(config, services);
  if (!result.failure.empty()) {
    std::fprintf(stderr, "error while running Veskora application: %s\n", result.failure.c_str());
    return 1;
  }
  return result.exit_code;
}

}  // namespace veskora
