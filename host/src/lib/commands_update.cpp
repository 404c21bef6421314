// check_update and install_update: thin over native/update.
#include <cstdlib>

#include "capture_update_commands.h"
#include "commands.h"
#include "identity.h"
#include "shell.h"
#include "platform/process.h"

#ifndef VESKORA_UPDATE_BASE_URL
#error "VESKORA_UPDATE_BASE_URL is the update feed's base address; set it in the build"
#endif
#ifndef VESKORA_UPDATE_PUBKEY
#error "VESKORA_UPDATE_PUBKEY is the release-signing public key; set it in the build"
#endif

namespace veskora {
namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

update::Settings update_settings() {
  update::Settings s;
  s.base_url = env_or("VESKORA_UPDATE_BASE_URL", VESKORA_UPDATE_BASE_URL);
  s.public_key = env_or("VESKORA_UPDATE_PUBKEY", VESKORA_UPDATE_PUBKEY);
  s.current_version = identity::kVersion;
  s.executable = process::executable_path();
  if (const char* cap = std::getenv("VESKORA_UPDATE_MAX_BYTES"); cap && *cap) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(cap, &end, 10);
    if (end && *end == '\0' && v > 0) s.net.max_bytes = v;
  }
  return s;
}

void register_update_commands(CommandTable& table, SettingsSource settings_of, Relauncher relaunch) {
  if (!relaunch) relaunch = [](const std::string& exe) { process::relaunch_and_exit(exe); };

  table.add({"check_update", {}, RunOn::Worker, [settings_of](const nlohmann::json&, CommandContext& ctx) {
               auto found = update::check(settings_of());
               if (!found) return Outcome::failure(found.error());
               if (!found->has_value()) return Outcome::success();
               const update::Release& r = **found;
               nlohmann::json info{{"version", r.version}, {"body", nullptr}};
               if (r.notes) info["body"] = *r.notes;
               ctx.update.pending_update.replace(PendingUpdate{r.version, r.notes, r.url, r.signature});
               return Outcome::success(std::move(info));
             }});

  table.add({"install_update", {}, RunOn::Worker, [settings_of, relaunch](const nlohmann::json&, CommandContext& ctx) {
               auto pending = ctx.update.pending_update.take();
               if (!pending) return Outcome::failure("没有可用的更新");
               update::Settings settings = settings_of();
               if (settings.executable.empty()) return Outcome::failure("cannot find the running executable");
               // The user closed the app: nothing is installed and nothing
               // starts again behind their back.
               Shell& shell = ctx.shell;
               settings.abandoned = [&shell] { return shell.closing(); };
               if (shell.closing()) return Outcome::failure("the update was abandoned: the application closed");
               update::Release release{pending->version, pending->notes, std::nullopt, pending->url,
                                       pending->signature};
               auto installed = update::install(settings, release);
               if (!installed) return Outcome::failure(installed.error());
               if (!shell.closing()) relaunch(settings.executable);
               return Outcome::success();
             }});
}

}  // namespace veskora
