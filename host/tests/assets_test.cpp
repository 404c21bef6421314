#include "assets.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using veskora::assets::normalise_path;

// An in-memory tree standing in for the UI build.
class FakeSource final : public veskora::assets::AssetSource {
 public:
  std::map<std::string, std::string> files{
      {"/index.html", "home"},       {"/capture.html", "capture"}, {"/404.html", "missing"},
      {"/legal/terms.html", "terms"}, {"/assets/app.js", "js"},     {"/a b.css", "spaced"},
  };
  std::optional<std::string> read(const std::string& path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
};

TEST(AssetRoutes, ResolvesPagesRoutesAndUnknownPaths) {
  struct Case {
    const char* request;
    int status;
    const char* body;
  } cases[] = {
      {"/", 200, "home"},
      {"/index.html", 200, "home"},
      {"/capture", 200, "capture"},
      {"/capture.html", 200, "capture"},
      {"/capture?x=1#top", 200, "capture"},
      {"/legal/terms", 200, "terms"},
      {"//legal//terms", 200, "terms"},
      {"/assets/app.js", 200, "js"},
      {"/a%20b.css", 200, "spaced"},
      {"/nowhere", 404, "missing"},
      {"/assets/app", 404, "missing"},
      {"/../index.html", 404, "missing"},
      {"/assets/../index.html", 404, "missing"},
      {"/%2e%2e/index.html", 404, "missing"},
      {"/assets%2fapp.js", 404, "missing"},
      {"/index.html%00.js", 404, "missing"},
      {"/%zz", 404, "missing"},
      {"/%", 404, "missing"},
      {"/..\\index.html", 404, "missing"},
      {"", 200, "home"},
  };
  FakeSource source;
  for (const auto& c : cases) {
    auto r = source.resolve(c.request);
    EXPECT_EQ(r.status, c.status) << c.request;
    EXPECT_EQ(r.body, c.body) << c.request;
  }
}

TEST(AssetRoutes, NotFoundWithoutA404PageStillAnswers) {
  FakeSource source;
  source.files.erase("/404.html");
  auto r = source.resolve("/nothing");
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.body.empty());
}

TEST(AssetRoutes, MimeTypesFollowTheExtension) {
  using veskora::assets::mime_type;
  EXPECT_EQ(mime_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type("/assets/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type("/assets/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_type("/x.svg"), "image/svg+xml");
  EXPECT_EQ(mime_type("/x.wasm"), "application/wasm");
  EXPECT_EQ(mime_type("/x.unknown"), "application/octet-stream");
}

TEST(AssetRoutes, NormalisationRefusesEscapes) {
  EXPECT_EQ(normalise_path("/a/./b"), std::nullopt);
  EXPECT_EQ(normalise_path("/a/%2E/b"), std::nullopt);
  EXPECT_EQ(normalise_path("/a%5cb"), std::nullopt);
  EXPECT_EQ(normalise_path("/a/b/"), std::optional<std::string>("/a/b/"));
  EXPECT_EQ(normalise_path("/%E4%B8%AD"), std::optional<std::string>("/\xE4\xB8\xAD"));
}

}  // namespace
