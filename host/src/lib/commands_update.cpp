// check_update and install_update: thin over native/update.
#include <cstdlib>

#include "capture_update_commands.h"
#include "commands.h"
#include "identity.h"
#include "package_owner.h"
#include "platform/process.h"
#include "shell.h"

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

// A feed address the page may name instead of the build's: the sync server
// the user chose. Whatever it serves is still checked against the build's key.
bool usable_feed_address(const std::string& url) {
  bool http = url.starts_with("http://") || url.starts_with("https://");
  return http && url.size() > url.find("://") + 3 && url.find_first_of(" \t\r\n") == std::string::npos;
}

constexpr const char* kNoSigningKey = "this build has no update signing key";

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

  // Whether this build can update itself at all: without a public key no
  // release can be verified, and the page says so instead of offering a check.
  table.add({"update_status", {}, RunOn::UiThread, [settings_of](const nlohmann::json&, CommandContext&) {
               return Outcome::success(nlohmann::json{{"signed", !settings_of().public_key.empty()}});
             }});

  // Optional argument baseUrl: the feed to ask instead of the build's.
  table.add({"check_update", {}, RunOn::Worker, [settings_of](const nlohmann::json& args, CommandContext& ctx) {
               update::Settings settings = settings_of();
               if (settings.public_key.empty()) return Outcome::failure(kNoSigningKey);
               if (args.is_object() && args.contains("baseUrl")) {
                 const auto& base = args.at("baseUrl");
                 if (!base.is_string() || !usable_feed_address(base.get<std::string>()))
                   return Outcome::failure(
                       "invalid args for command check_update: key baseUrl must be an http(s) address");
                 settings.base_url = base.get<std::string>();
               }
               auto found = update::check(settings);
               if (!found) return Outcome::failure(found.error());
               if (!found->has_value()) return Outcome::success();
               const update::Release& r = **found;
               nlohmann::json info{{"version", r.version}, {"body", nullptr}};
               if (r.notes) info["body"] = *r.notes;
               ctx.update.pending_update.replace(PendingUpdate{r.version, r.notes, r.url, r.signature});
               return Outcome::success(std::move(info));
             }});

  table.add(
      {"install_update", {}, RunOn::Worker, [settings_of, relaunch](const nlohmann::json&, CommandContext& ctx) {
         auto pending = ctx.update.pending_update.take();
         if (!pending) return Outcome::failure("没有可用的更新");
         update::Settings settings = settings_of();
         if (settings.public_key.empty()) return Outcome::failure(kNoSigningKey);
         if (settings.executable.empty()) return Outcome::failure("cannot find the running executable");
         if (auto notice = package_manager_notice(settings.executable)) return Outcome::failure(*notice);
         // The user closed the app: nothing is installed and nothing
         // starts again behind their back.
         Shell& shell = ctx.shell;
         settings.abandoned = [&shell] { return shell.closing(); };
         if (shell.closing()) return Outcome::failure("the update was abandoned: the application closed");
         update::Release release{pending->version, pending->notes, std::nullopt, pending->url, pending->signature};
         auto installed = update::install(settings, release);
         if (!installed) return Outcome::failure(installed.error());
         if (!shell.closing()) relaunch(settings.executable);
         return Outcome::success();
       }});
}

}  // namespace veskora
