/*
 * Registers the command that fetches a web page on a worker and returns its HTML, final address
 * and content type, or the fetch's error text.
 */
#include "commands.h"
#include "native_commands.h"
#include "veskora/fetch.h"

#ifndef VESKORA_SITE_URL
#error "VESKORA_SITE_URL names the product site in the fetch user agent; set it in the build"
#endif

namespace veskora {

void register_fetch_commands(CommandTable& table) {
  table.add({"collect_url", {{"url", ArgType::String}}, RunOn::Worker, [](const nlohmann::json& args, CommandContext&) {
               fetch::Options options;
               options.site_url = VESKORA_SITE_URL;
               // check_args has already established that url is a string, so get_ref finds the
               // type it expects.
               auto page = fetch::collect_url(args.at("url").get_ref<const std::string&>(), options);
               if (!page) return Outcome::failure(page.error());
               return Outcome::success(
                   {{"html", page->html}, {"finalUrl", page->final_url}, {"contentType", page->content_type}});
             }});
}

}  // namespace veskora
