/*
 * Lists an account's stored snapshot versions or restores one, from the command line. It takes out
 * its own options and passes the rest to the server's config parser, so storage is chosen by the
 * same settings as the server's. The account is then looked up by e-mail. Exit status is 0 for
 * success or help, 2 for bad usage, and 1 for an unknown account, an unknown version or an
 * exception during the storage work.
 */
#include "admin.h"

#include <cstdio>
#include <iostream>

#include "app.h"
#include "clock.h"
#include "config.h"
#include "storage.h"

namespace veskora::server {

int run_admin(const std::vector<std::string>& args) {
  // args: snapshot <list|restore> [--email E] [--version N] [server options]
  if (args.size() < 2 || args[0] != "snapshot" || (args[1] != "list" && args[1] != "restore")) {
    std::cerr
        << "usage: veskora-server snapshot list|restore --email EMAIL [--version ID] [--data DIR | --database URL]\n";
    return 2;
  }
  std::string email, version;
  std::vector<std::string> rest;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // An option in last place has no value, so it falls through to rest and is left to
    // parse_config.
    if ((args[i] == "--email" || args[i] == "--version") && i + 1 < args.size()) {
      (args[i] == "--email" ? email : version) = args[i + 1];
      ++i;
    } else {
      rest.push_back(args[i]);
    }
  }
  auto parsed = parse_config(rest, process_env());
  if (!parsed.config) {
    std::cerr << (parsed.help ? help_text() : "veskora-server: " + parsed.error + "\n");
    return parsed.help ? 0 : 2;
  }
  if (email.empty()) {
    std::cerr << "veskora-server: --email is required\n";
    return 2;
  }
  const Config& cfg = *parsed.config;
  try {
    auto storage = open_storage(cfg.data_dir, cfg.database_url, 1);
    auto cred = storage->find_user(normalize_email(email));
    if (!cred) {
      std::cerr << "veskora-server: no account with e-mail " << normalize_email(email) << "\n";
      return 1;
    }
    std::int64_t uid = cred->user.id;
    if (args[1] == "list") {
      std::printf("%-10s %-26s %12s  %s\n", "VERSION", "UPLOADED", "BYTES", "STATE");
      for (const auto& v : storage->list_versions(uid))
        std::printf("%-10lld %-26s %12lld  %s\n", static_cast<long long>(v.id), iso8601_ms(v.created_ms).c_str(),
                    static_cast<long long>(v.bytes), v.current ? "current" : "history");
      return 0;
    }
    // Only restore reads --version; list has already returned.
    long long id = 0;
    try {
      std::size_t used = 0;
      id = std::stoll(version, &used);
      // stoll stops at the first character that is not a digit: "12x" gives used 2 against size 3.
      // An empty version makes stoll throw, so a missing option ends in the same message.
      if (used != version.size()) throw std::invalid_argument("trailing");
    } catch (...) {
      std::cerr << "veskora-server: --version must be a version number from `snapshot list`\n";
      return 2;
    }
    auto stamp = storage->restore_version(uid, id, now_ms(), cfg.history_versions);
    if (!stamp) {
      std::cerr << "veskora-server: version " << id << " is not in this account's history\n";
      return 1;
    }
    std::printf("restored version %lld as the current copy, stamped %s\n", id, iso8601_ms(*stamp).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "veskora-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace veskora::server
