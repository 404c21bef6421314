// Recognition of rendered text through the whole OCR path: argument
// decoding, preparation, language choice and the pooled engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/render.h"
#include "veskora/base64.h"
#include "veskora/ocr.h"

namespace {

using veskora::testing::render;
using veskora::testing::TextImage;

std::string data_url(const std::string& bytes, const char* type = "image/png") {
  return std::string("data:") + type + ";base64," + veskora::base64::encode(bytes);
}

// Lead bytes E3 to E9 cover U+3000 to U+9FFF, so kana and CJK punctuation count as well.
// Continuation bytes stay at or below BF and cannot match. The loop variable must be unsigned,
// since a signed char would be negative here and never reach 0xE3.
bool has_cjk(const std::string& s) {
  // Every CJK ideograph in UTF-8 starts with a byte in E3–E9.
  for (unsigned char c : s)
    if (c >= 0xE3 && c <= 0xE9) return true;
  return false;
}

// Built on first use and kept until the program ends, so these tests share already loaded engines.
// Tests that count engines or limit the installed languages create their own pool.
veskora::ocr::EnginePool& shared_pool() {
  static veskora::ocr::EnginePool pool;
  return pool;
}

TEST(Ocr, RecognisesRenderedText) {
  struct Case {
    const char* name;
    TextImage image;
    const char* want;
  } cases[] = {
      {"english, small", {"Review cards every day", 14}, "Review cards every day"},
      {"english, large", {"Spaced repetition", 48}, "Spaced repetition"},
      {"chinese on dark", {"知识卡片复习", 28, "white", "#202020"}, "知识卡片复习"},
      {"chinese, small", {"今天学习新内容", 16}, "今天学习新内容"},
      {"mixed", {"学习 OCR 测试 2024", 32}, "学习 OCR 测试 2024"},
      {"two lines", {"第一行文字\nSecond line", 30}, "第一行文字\nSecond line"},
      {"jpeg, dark", {"Memory graph", 30, "#f0f0f0", "#1e1e2e", "jpg"}, "Memory graph"},
      {"screenshot-sized",
       {"收集知识 Collect knowledge", 26, "black", "white", "png", "1920x1080"},
       "收集知识 Collect knowledge"},
  };
  // The comparison is exact, including spaces and line breaks. The mixed row therefore checks that
  // spaces between Chinese and Latin text survive while none appear between the Chinese
  // characters.
  for (const auto& c : cases) {
    std::string bytes = render(c.image);
    auto got =
        veskora::ocr::ocr_image(data_url(bytes, c.image.format == "jpg" ? "image/jpeg" : "image/png"), shared_pool());
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(Ocr, AcceptsBareBase64AndAnswersEmptyForNoText) {
  // An empty text with a size draws a plain canvas. An image without text is a success with an
  // empty string, not an error, and the newline after the base64 must be tolerated.
  std::string blank = render({"", 20, "black", "white", "png", "600x200"});
  auto got = veskora::ocr::ocr_image(veskora::base64::encode(blank) + "\n", shared_pool());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, "");
}

TEST(Ocr, FailsWithTheFixedTexts) {
  std::string png = render({"x", 20});
  std::string b64 = veskora::base64::encode(png);
  // The first argument has no comma and so no payload. The WebP row passes its length, 16, because
  // the literal contains NUL bytes. The space inserted after eight characters must be reported at
  // offset 8.
  struct Case {
    std::string argument;
    std::string error_prefix;
  } cases[] = {
      {"data:image/png;base64", "图片解析失败: empty image data"},
      {"data:image/gif;base64," + veskora::base64::encode("GIF89a\x01\x00\x01\x00\x00\x00"),
       "图片解析失败: unsupported image format: GIF"},
      {"data:image/webp;base64," + veskora::base64::encode(std::string("RIFF\x1a\0\0\0WEBPVP8 ", 16)),
       "图片解析失败: unsupported image format: WebP"},
      {b64.substr(0, 8) + " " + b64.substr(8), "图片解码失败: invalid byte 0x20 at offset 8"},
      {"data:image/png;base64," + veskora::base64::encode(png.substr(0, png.size() / 2)), "图片解析失败: "},
  };
  for (const auto& c : cases) {
    auto got = veskora::ocr::ocr_image(c.argument, shared_pool());
    ASSERT_FALSE(got.ok()) << c.error_prefix;
    // Only the start is compared, so the half PNG can end in whatever detail the image decoder
    // gives.
    EXPECT_EQ(got.error().substr(0, c.error_prefix.size()), c.error_prefix);
  }
}

// A trained-data folder holding only the named languages, as links.
struct Tessdata {
  std::filesystem::path dir;
  explicit Tessdata(std::initializer_list<const char*> names) {
    // The name is built from the process id and the number of languages, so two objects alive at
    // once in one process need different counts. Leftovers from an earlier run are cleared before
    // the links are made.
    dir = std::filesystem::temp_directory_path() /
          ("veskora-td-" + std::to_string(::getpid()) + "-" + std::to_string(names.size()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char* n : names)
      std::filesystem::create_symlink(std::filesystem::path(veskora::ocr::default_tessdata_dir()) /
                                          (std::string(n) + ".traineddata"),
                                      dir / (std::string(n) + ".traineddata"));
  }
  // Removes the links only; remove_all does not follow them to the installed data.
  ~Tessdata() { std::filesystem::remove_all(dir); }
};

TEST(Ocr, UsesEnglishAloneWhenOnlyEnglishIsInstalled) {
  // Declared before the pool, so the pool is destroyed first and its data folder is still there
  // while it shuts down.
  Tessdata english({"eng"});
  veskora::ocr::EnginePool pool(english.dir.string());
  auto latin = veskora::ocr::ocr_image(data_url(render({"Knowledge base", 32})), pool);
  ASSERT_TRUE(latin.ok()) << latin.error();
  EXPECT_EQ(*latin, "Knowledge base");
  auto chinese = veskora::ocr::ocr_image(data_url(render({"知识卡片复习", 32})), pool);
  ASSERT_TRUE(chinese.ok()) << chinese.error();
  // Chinese text read with English data alone still succeeds, with some other characters as the
  // result. What they are is left open; only CJK output would be wrong.
  EXPECT_FALSE(has_cjk(*chinese)) << *chinese;
}

TEST(Ocr, TellsTheUserWhichPackageToInstallWhenNoDataIsThere) {
  Tessdata none({});
  veskora::ocr::EnginePool pool(none.dir.string());
  auto got = veskora::ocr::ocr_image(data_url(render({"text", 20})), pool);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), veskora::ocr::kNoLanguageError);
}

TEST(Ocr, ReusesEnginesAndRunsCallsConcurrently) {
  // A fresh pool starts its engine count at zero, which the checks below depend on.
  veskora::ocr::EnginePool pool;
  std::string image = data_url(render({"Pooled engine", 30}));
  for (int i = 0; i < 3; ++i) {
    auto got = veskora::ocr::ocr_image(image, pool);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, "Pooled engine");
  }
  // Each call gives its engine back before the next begins, so three calls in a row need just one.
  EXPECT_EQ(pool.engines_created(), 1u);

  std::string texts[3] = {"First thread", "Second thread", "Third thread"};
  std::string results[3];
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    std::string arg = data_url(render({texts[i], 30}));
    // The index and the image are captured by value because both change or end with the loop pass.
    // Each thread writes its own slot of results, so no lock is needed, and the slots are read
    // only after the joins.
    threads.emplace_back([&, i, arg] {
      auto got = veskora::ocr::ocr_image(arg, pool);
      results[i] = got.ok() ? *got : got.error();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i], texts[i]);
  // An upper bound, because the number depends on how far the calls overlap: one engine is enough
  // if they happen to run one after another.
  EXPECT_LE(pool.engines_created(), 3u);
}

}  // namespace
