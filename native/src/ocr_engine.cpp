#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <mutex>

#include "veskora/data_url.h"
#include "veskora/ocr.h"
#include "veskora/text.h"

#ifndef VESKORA_TESSDATA_DIR
#define VESKORA_TESSDATA_DIR "/usr/share/tesseract-ocr/5/tessdata"
#endif

namespace veskora::ocr {
namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

bool installed(const std::string& dir, const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(dir) / (name + ".traineddata"), ec);
}

// Languages a POSIX locale may name, in the trained data's own names.
std::string trained_data_for_locale(std::string_view locale) {
  static const std::map<std::string_view, std::string_view> kNames = {
      {"zh", "chi_sim"}, {"en", "eng"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"}, {"it", "ita"},
      {"pt", "por"},     {"ru", "rus"}, {"ja", "jpn"}, {"ko", "kor"}, {"nl", "nld"}, {"pl", "pol"},
  };
  auto end = locale.find_first_of("_.@-");
  auto it = kNames.find(locale.substr(0, end));
  return it == kNames.end() ? std::string() : std::string(it->second);
}

// Tesseract parallelises inside one recognition with OpenMP. On few cores the
// team's spinning costs far more than it saves (a warm call ran four times
// slower on two cores), and our calls already run side by side on workers,
// so each recognition keeps to its own thread. The OpenMP runtime comes with
// the engine's library; look it up rather than build against it.
void one_thread_per_recognition() {
  // The engine asks for its own team sizes, which override a thread count;
  // with no active nesting level allowed every parallel region runs on the
  // thread that meets it. Only the engine uses OpenMP in this process.
  using SetLevels = void (*)(int);
  static const auto set_levels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  if (set_levels) set_levels(0);
}

// Text in a tesseract-owned buffer, released with delete[].
std::string take_text(char* text) {
  std::string out = text ? text : "";
  delete[] text;
  return out;
}

// One recognition pass; nullopt when the engine fails. Leaves the engine
// cleared for its next use.
std::optional<std::string> read_text(tesseract::TessBaseAPI& engine, const image::Image& input,
                                     tesseract::PageSegMode mode) {
  engine.SetPageSegMode(mode);
  engine.SetImage(input.pixels.data(), static_cast<int>(input.width), static_cast<int>(input.height),
                  static_cast<int>(input.channels), static_cast<int>(input.width * input.channels));
  if (engine.Recognize(nullptr) != 0) {
    engine.Clear();
    return std::nullopt;
  }
  std::vector<std::string> lines;
  bool line_failed = false;
  std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
  if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
    do {
      char* raw = it->GetUTF8Text(tesseract::RIL_TEXTLINE);
      if (!raw) {
        line_failed = true;
        break;
      }
      std::string line = take_text(raw);
      // A line's text comes with its own line break; the assembly adds one.
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      lines.push_back(std::move(line));
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  it.reset();
  bool any_text = false;
  for (const auto& line : lines) any_text = any_text || !text::trim_unicode_space(line).empty();
  std::string whole;
  if (!any_text || line_failed) whole = take_text(engine.GetUTF8Text());
  engine.Clear();
  return assemble_text(lines, line_failed, whole);
}

}  // namespace

std::vector<std::string> trained_data_for_tag(std::string_view tag) {
  if (tag == "zh-Hant-CN" || tag == "zh-TW") return {"chi_tra", "eng"};
  if (tag == "zh-Hans-CN" || tag == "zh-CN" || tag == "zh-Hans" || tag == "zh") return {"chi_sim", "eng"};
  if (tag == "en-US" || tag == "en") return {"eng"};
  return {};
}

Expected<std::string> choose_languages(const std::string& tessdata_dir, std::span<const std::string_view> tags,
                                       std::string_view locale) {
  for (auto tag : tags) {
    auto names = trained_data_for_tag(tag);
    if (names.empty() || !installed(tessdata_dir, names[0])) continue;
    std::string joined = names[0];
    for (std::size_t i = 1; i < names.size(); ++i)
      if (installed(tessdata_dir, names[i])) joined += "+" + names[i];
    return joined;
  }
  std::string from_locale = trained_data_for_locale(locale);
  if (!from_locale.empty() && installed(tessdata_dir, from_locale)) return from_locale;
  return Expected<std::string>::failure(std::string(kNoLanguageError));
}

std::string user_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return {};
}

std::string default_tessdata_dir() {
  if (const char* v = std::getenv("TESSDATA_PREFIX"); v && *v) return v;
  return VESKORA_TESSDATA_DIR;
}

struct EnginePool::State {
  std::string dir;
  std::size_t max_idle;
  mutable std::mutex mutex;
  std::map<std::string, std::vector<Engine>> idle;
  std::size_t created = 0;
};

EnginePool::EnginePool(std::string tessdata_dir, std::size_t max_idle) : state_(std::make_unique<State>()) {
  state_->dir = std::move(tessdata_dir);
  state_->max_idle = max_idle;
}

EnginePool::~EnginePool() = default;

const std::string& EnginePool::tessdata_dir() const { return state_->dir; }

std::size_t EnginePool::engines_created() const {
  std::lock_guard lock(state_->mutex);
  return state_->created;
}

Expected<std::string> EnginePool::recognise(const image::Image& bitmap, const std::string& languages) {
  one_thread_per_recognition();
  Engine engine;
  {
    std::lock_guard lock(state_->mutex);
    auto& idle = state_->idle[languages];
    if (!idle.empty()) {
      engine = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!engine) {
    // Initialising loads the trained data (hundreds of milliseconds), so it
    // happens outside the lock and the engine is kept for later calls.
    engine = std::make_unique<tesseract::TessBaseAPI>();
    engine->SetVariable("debug_file", "/dev/null");
    if (engine->Init(state_->dir.c_str(), languages.c_str()) != 0)
      return Expected<std::string>::failure("无法加载 OCR 语言数据 " + languages + "（" + state_->dir + "）");
    std::lock_guard lock(state_->mutex);
    ++state_->created;
  }

  // The engine takes grey, RGB or RGBA samples; grey with alpha loses its alpha.
  const image::Image* input = &bitmap;
  image::Image grey;
  if (bitmap.channels == 2) {
    grey.width = bitmap.width;
    grey.height = bitmap.height;
    grey.channels = 1;
    grey.pixels.resize(std::size_t(bitmap.width) * bitmap.height);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = bitmap.pixels[i * 2];
    input = &grey;
  }
  // Automatic layout finds the several text blocks of a screenshot, but can
  // miss a lone short line in an enlarged crop; that is read as one block.
  auto text = read_text(*engine, *input, tesseract::PSM_AUTO);
  if (text && text->empty()) text = read_text(*engine, *input, tesseract::PSM_SINGLE_BLOCK);
  if (!text) return Expected<std::string>::failure("OCR 识别失败: recognition did not complete");

  std::lock_guard lock(state_->mutex);
  auto& idle = state_->idle[languages];
  if (idle.size() < state_->max_idle) idle.push_back(std::move(engine));
  return std::move(*text);
}

Expected<std::string> ocr_image(std::string_view image_argument, EnginePool& pool) {
  auto bytes = data_url::decode_image_argument(image_argument);
  if (!bytes) return Expected<std::string>::failure(bytes.error());
  // Work past the argument runs as the command's worker; anything thrown
  // there is reported as the worker ending abnormally.
  try {
    auto png = image::prepare_for_ocr(*bytes, kEngineLimit);
    if (!png) return Expected<std::string>::failure(png.error());
    bytes = std::string();  // the original is not needed any more
    auto bitmap = image::decode(*png);
    if (!bitmap) return Expected<std::string>::failure("图片解码失败: " + bitmap.error());
    auto languages = choose_languages(pool.tessdata_dir(), kLanguagePreference, user_locale());
    if (!languages) return Expected<std::string>::failure(languages.error());
    return pool.recognise(*bitmap, *languages);
  } catch (const std::exception& e) {
    return Expected<std::string>::failure(std::string("OCR 任务异常: ") + e.what());
  }
}

}  // namespace veskora::ocr
