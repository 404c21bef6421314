/*
 * Checks the text clean-up and the language choice on plain strings and dummy files, without an
 * image or an engine. Space removal is tested alone first, then as part of assembling a result
 * from recognised lines or from the whole text. The last test fills a scratch folder with file
 * names and asks which languages would be loaded from it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "veskora/ocr.h"

namespace {

using veskora::ocr::assemble_text;
using veskora::ocr::remove_cjk_spaces;

// A space goes only when the characters directly before and after it are both CJK. In "界 OCR" the
// right neighbour is Latin, so that space stays.
TEST(OcrText, RemovesSpacesOnlyBetweenCjkCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // The worked example: 你 好 ， 世 界 OCR 测 试
      {"你 好 ， 世 界 OCR 测 试", "你好，世界 OCR 测试"},
      {"a b", "a b"},
      {"你 a", "你 a"},
      {"1 你", "1 你"},
      {" 你 好 ", " 你好 "},   // first and last spaces stay
      {"你  好", "你  好"},    // each of two spaces has a space beside it
      {"「 你 」", "「你」"},  // U+300C/U+300D: CJK punctuation
      {"Ａ Ｂ", "ＡＢ"},       // full-width forms
      {"㐀 一 龥", "㐀一龥"},  // extension A and unified ideographs
      {"가 나", "가 나"},      // Hangul is another script
      {"你\t好", "你\t好"},    // only U+0020 is removed
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_cjk_spaces(c.in), c.out) << c.in;
}

TEST(OcrText, AssemblesLinesWithFallbackToTheWholeText) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool failed;
    // The value "ignored" marks rows where the lines must win; if it showed up in the result, the
    // fallback was taken wrongly.
    const char* whole;
    const char* out;
  } cases[] = {
      {"lines joined and trimmed", {"  第一 行", "second line  "}, false, "ignored", "第一行\nsecond line"},
      {"blank lines inside stay", {"a", "", "b"}, false, "ignored", "a\n\nb"},
      {"no lines: whole text untrimmed", {}, false, " 全 文\r\nx ", " 全文\nx "},
      {"only blank lines", {" ", "\t"}, false, "whole", "whole"},
      {"a failed line read", {"partial"}, true, "whole 文 字", "whole 文字"},
      {"crlf inside a line", {"a\r\nb"}, false, "", "a\nb"},
      {"nothing at all", {}, false, "", ""},
  };
  // The whole text replaces the lines when there are none, when all are blank or when reading one
  // failed, even if some lines were already read. Both routes remove CJK spaces and turn CRLF into
  // LF, but only the route over lines trims the ends.
  for (const auto& c : cases) EXPECT_EQ(assemble_text(c.lines, c.failed, c.whole), c.out) << c.name;
}

TEST(OcrLanguages, FollowsThePreferenceListOverInstalledData) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("veskora-tessdata-" + std::to_string(::getpid()));
  // Empties the folder first so that no language carries over from the previous row. The files
  // hold just "x", which suffices because the choice goes by file names and does not load the
  // data.
  auto install = [&](std::initializer_list<const char*> names) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* n : names) std::ofstream(dir / (std::string(n) + ".traineddata")) << "x";
  };
  struct Case {
    std::initializer_list<const char*> installed;
    const char* locale;
    const char* want;  // null: the no-language error
  } cases[] = {
      {{"chi_sim", "eng"}, "C", "chi_sim+eng"},
      {{"chi_sim"}, "C", "chi_sim"},
      {{"chi_tra", "eng"}, "C", "chi_tra+eng"},
      {{"chi_sim", "chi_tra", "eng"}, "C", "chi_sim+eng"},
      {{"eng"}, "C", "eng"},
      {{"deu"}, "de_DE.UTF-8", "deu"},
      {{"deu"}, "C", nullptr},
      {{}, "en_US.UTF-8", nullptr},
  };
  for (const auto& c : cases) {
    install(c.installed);
    // With chi_sim, chi_tra and eng installed the result is chi_sim+eng, so the two Chinese sets
    // are not combined. German is chosen only when the locale asks for it; under "C" the same
    // folder gives the error.
    auto got = veskora::ocr::choose_languages(dir.string(), veskora::ocr::kLanguagePreference, c.locale);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), veskora::ocr::kNoLanguageError);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
