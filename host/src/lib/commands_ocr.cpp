#include <memory>

#include "commands.h"
#include "native_commands.h"
#include "veskora/ocr.h"

namespace veskora {

void register_ocr_commands(CommandTable& table) {
  // Engines take hundreds of milliseconds to initialise; the pool keeps them
  // for the life of the table, and each call borrows its own.
  auto pool = std::make_shared<ocr::EnginePool>();
  table.add(
      {"ocr_image", {{"image", ArgType::String}}, RunOn::Worker, [pool](const nlohmann::json& args, CommandContext&) {
         auto text = ocr::ocr_image(args.at("image").get_ref<const std::string&>(), *pool);
         return text ? Outcome::success(*text) : Outcome::failure(text.error());
       }});
}

}  // namespace veskora
