#pragma once
// The commands that hand their work to native/: OCR and page fetch.

namespace veskora {

class CommandTable;

// `ocr_image`: {"image": string} → the recognised text.
void register_ocr_commands(CommandTable& table);

// `collect_url`: {"url": string} → {"html", "finalUrl", "contentType"}.
void register_fetch_commands(CommandTable& table);

}  // namespace veskora
