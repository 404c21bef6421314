/*
 * Tests the path rules without a server: a request goes through normalise_path, then
 * page_candidates, and the first candidate present in a set of file names is the one served. The
 * other tests pin down percent-decoding and the choice of MIME type.
 */
#include "veskora/web_path.h"

#include <gtest/gtest.h>

#include <set>

#include "web_path_cases.h"

namespace {

using namespace veskora::web;

TEST(WebPath, RequestsResolveToTheirFiles) {
  std::set<std::string> files(std::begin(cases::kFiles), std::end(cases::kFiles));
  for (const auto& c : cases::kCases) {
    std::string served;
    if (auto path = normalise_path(c.request))
      for (const auto& candidate : page_candidates(*path))
        if (files.count(candidate)) {
          served = candidate;
          break;
        }
    // An empty name stands for the 404 page, whether the path was rejected or no candidate exists.
    EXPECT_EQ(served, c.served ? c.served : "") << c.request;
  }
}

TEST(WebPath, NormalisationKeepsDirectoriesAndDecodesText) {
  EXPECT_EQ(normalise_path("/a/b/"), std::optional<std::string>("/a/b/"));
  EXPECT_EQ(normalise_path("/%E4%B8%AD"), std::optional<std::string>("/\xE4\xB8\xAD"));
  // In a path, + is literal; only form decoding turns it into a space.
  EXPECT_EQ(normalise_path("/a%2Bb+c"), std::optional<std::string>("/a+b+c"));
}

TEST(WebPath, PercentDecodingOfFormFields) {
  std::string out;
  EXPECT_TRUE(percent_decode("a+b%20c%2B", out, true));
  EXPECT_EQ(out, "a b c+");
  EXPECT_TRUE(percent_decode("a+b", out, false));
  EXPECT_EQ(out, "a+b");
  // An escape needs two hex digits, so a cut-off %2 and %g0 both fail.
  EXPECT_FALSE(percent_decode("a%2", out, true));
  EXPECT_FALSE(percent_decode("a%g0", out, true));
}

TEST(WebPath, MimeTypesFollowTheExtension) {
  struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/x.js", "text/javascript; charset=utf-8"},
      {"/assets/x.css", "text/css; charset=utf-8"},
      {"/LOGO.PNG", "image/png"},
      {"/x.svg", "image/svg+xml"},
      {"/x.wasm", "application/wasm"},
      {"/veskora.deb.minisig", "text/plain; charset=utf-8"},
      {"/x.unknown", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  // The extension matches in any case, and a dot in a directory name is not an extension.
  for (const auto& c : cases) EXPECT_EQ(mime_type(c.path), c.type) << c.path;
}

}  // namespace
