/*
 * Checks which status, body and MIME type a request path resolves to, using an in-memory tree in
 * place of built UI files. Because a file's content is its own path, comparing the body shows
 * exactly which file was served.
 */
#include "assets.h"

#include <gtest/gtest.h>

#include <map>

#include "web_path_cases.h"

namespace {

// An in-memory tree standing in for the UI build: the shared case tree, each
// file holding its own path.
class FakeSource final : public veskora::assets::AssetSource {
 public:
  FakeSource() {
    for (const char* f : veskora::web::cases::kFiles) files[f] = f;
  }
  std::map<std::string, std::string> files;
  std::optional<std::string> read(const std::string& path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
};

TEST(AssetRoutes, ResolvesTheSharedWebPathCases) {
  FakeSource source;
  for (const auto& c : veskora::web::cases::kCases) {
    auto r = source.resolve(c.request);
    EXPECT_EQ(r.status, c.served ? 200 : 404) << c.request;
    EXPECT_EQ(r.body, c.served ? c.served : "/404.html") << c.request;
  }
  EXPECT_EQ(source.resolve("/capture").mime, "text/html; charset=utf-8");
  EXPECT_EQ(source.resolve("/assets/app.js").mime, "text/javascript; charset=utf-8");
}

TEST(AssetRoutes, NotFoundWithoutA404PageStillAnswers) {
  FakeSource source;
  // With the 404 page gone there is no file left to serve, so the body has to come from resolve()
  // itself.
  source.files.erase("/404.html");
  auto r = source.resolve("/nothing");
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.body.empty());
}

}  // namespace
