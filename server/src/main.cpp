/*
 * Starts the server or, when the first argument is "snapshot", runs the admin command instead.
 * Configuration, storage, App and HttpServer are set up in that order, and the port is bound
 * before the start-up line is printed. Exit code 2 means a configuration error, 1 an exception.
 */
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "admin.h"
#include "app.h"
#include "config.h"
#include "crypto.h"
#include "http_server.h"
#include "log.h"

using namespace veskora::server;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Comes before the branch, so the admin command has libsodium ready too.
    crypto::init();
    if (!args.empty() && args[0] == "snapshot") return run_admin(args);
    auto parsed = parse_config(args, process_env());
    if (parsed.help) {
      std::cout << help_text();
      return 0;
    }
    if (!parsed.config) {
      std::cerr << "veskora-server: " << parsed.error << "\n";
      return 2;
    }
    Config cfg = *parsed.config;
    auto storage = open_storage(cfg.data_dir, cfg.database_url, cfg.worker_threads);
    App app(cfg, std::move(storage));
    HttpServer server(app);
    auto port = server.bind();
    // Set before run(), so no request is handled without it.
    app.set_bound_port(port);
    log_json({{"level", "info"},
              {"msg", "listening"},
              {"addr", cfg.listen_host + ":" + std::to_string(port)},
              {"storage", cfg.database_url.empty() ? "sqlite" : "postgresql"}},
             stdout);
    server.run();
    log_json({{"level", "info"}, {"msg", "stopped"}}, stdout);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "veskora-server: " << e.what() << "\n";
    return 1;
  }
}
