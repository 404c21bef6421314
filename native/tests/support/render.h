#pragma once
// Test images with real text, drawn by ImageMagick in a Noto CJK font.

#include <string>
#include <utility>

namespace veskora::testing {

struct TextImage {
  TextImage(std::string text, int point_size = 28, std::string foreground = "black", std::string background = "white",
            std::string format = "png", std::string size = "")
      : text(std::move(text)),
        point_size(point_size),
        foreground(std::move(foreground)),
        background(std::move(background)),
        format(std::move(format)),
        size(std::move(size)) {}
  std::string text;  // lines separated by "\n"; empty: a blank canvas of `size`
  int point_size;
  std::string foreground, background;
  std::string format;  // "png" or "jpg"
  std::string size;    // e.g. "1200x480"; empty: fit the text
};

// The encoded image bytes; fails the current test when drawing fails.
std::string render(const TextImage& spec);

}  // namespace veskora::testing
