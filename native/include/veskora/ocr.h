#pragma once
// Optical character recognition of an image argument (data URL or bare
// base64) with Tesseract: language choice from installed trained data, a
// pool of initialised engines reused across calls, and the text tidying
// that Chinese output needs.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "veskora/expected.h"
#include "veskora/image.h"

namespace veskora::ocr {

// The engine has no hard side limit of its own worth reading; this is the
// side length images are brought down to.
constexpr uint32_t kEngineLimit = 4096;

// Tried in this order; each maps to trained data below.
constexpr std::string_view kLanguagePreference[] = {"zh-Hans-CN", "zh-CN", "zh-Hans", "zh-Hant-CN",
                                                    "zh-TW",      "zh",    "en-US",   "en"};

constexpr std::string_view kNoLanguageError =
    "系统没有可用的 OCR 语言包：请安装 tesseract-ocr-chi-sim 或 tesseract-ocr-eng"
    "（例如 sudo apt install tesseract-ocr-chi-sim tesseract-ocr-eng）";

// The trained data a language tag asks for, main language first
// ("zh-CN" → chi_sim, eng); empty for a tag we have no data for.
std::vector<std::string> trained_data_for_tag(std::string_view tag);

// The "+"-joined trained data names for the first tag whose main language is
// installed in `tessdata_dir` (eng is added when installed); failing that, the
// language of `user_locale` (a POSIX locale name such as "de_DE.UTF-8") when
// its data is installed; else kNoLanguageError.
Expected<std::string> choose_languages(const std::string& tessdata_dir, std::span<const std::string_view> tags,
                                       std::string_view user_locale);

// The user's locale from LC_ALL, LC_MESSAGES or LANG.
std::string user_locale();

// Where trained data lives: $TESSDATA_PREFIX, else the build's default.
std::string default_tessdata_dir();

// Removes each U+0020 that is neither first nor last and sits between two
// CJK characters or full-width forms.
std::string remove_cjk_spaces(std::string_view text);

// Lines joined with "\n" and trimmed; the whole-text reading when that is
// empty or a line could not be read; then CJK spaces removed and "\r\n"
// turned into "\n".
std::string assemble_text(const std::vector<std::string>& lines, bool line_failed, std::string_view whole_text);

class EnginePool {
 public:
  explicit EnginePool(std::string tessdata_dir = default_tessdata_dir(), std::size_t max_idle_per_languages = 2);
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  const std::string& tessdata_dir() const;

  // Recognises `bitmap` with an engine for `languages` ("chi_sim+eng"),
  // taking an idle one or initialising a new one; returns the assembled
  // text. Thread-safe; each call uses its own engine.
  Expected<std::string> recognise(const image::Image& bitmap, const std::string& languages);

  std::size_t engines_created() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole command: decode the argument, prepare the image, choose the
// languages, recognise. Every failure carries its fixed text.
Expected<std::string> ocr_image(std::string_view image_argument, EnginePool& pool);

}  // namespace veskora::ocr
