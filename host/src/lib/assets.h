#pragma once
// Answers a request path of the app scheme with a file of the UI build:
// the embedded table in a normal build, a directory during development.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "asset_table.h"

namespace veskora::assets {

struct Response {
  int status = 200;  // 200, or 404 with the not-found page as body
  std::string mime;
  std::string body;
};

// Brotli-decodes one blob; nullopt when the stream is damaged or its size
// differs from the expected one.
std::optional<std::string> decompress(const unsigned char* data, std::size_t size, std::uint64_t expected);

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The bytes of one exact path ("/index.html"), or nullopt.
  virtual std::optional<std::string> read(const std::string& path) const = 0;

  // The web-build route rule (veskora/web_path.h); anything unknown is
  // "/404.html" with status 404.
  Response resolve(std::string_view raw_path) const;
};

class TableSource final : public AssetSource {
 public:
  explicit TableSource(AssetTable table) : table_(table) {}
  std::optional<std::string> read(const std::string& path) const override;
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

class DirectorySource final : public AssetSource {
 public:
  explicit DirectorySource(std::filesystem::path root);
  std::optional<std::string> read(const std::string& path) const override;

 private:
  std::filesystem::path root_;
};

}  // namespace veskora::assets
