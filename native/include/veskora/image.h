#pragma once
// Image preparation for OCR: header checks, PNG/JPEG decoding, Lanczos-3
// resizing, cross sharpening and PNG encoding. Samples are 8-bit.

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "veskora/expected.h"

namespace veskora::image {

enum class Format { Png, Jpeg };

// Decoding is refused when the pixels would need more than this many bytes.
constexpr uint64_t kPixelBudget = 512ull * 1024 * 1024;

struct Header {
  Format format;
  uint32_t width;
  uint32_t height;
  uint32_t bytes_per_pixel;        // of the fully decoded pixels, before any reduction to 8 bits
  uint64_t decoded_bytes() const;  // saturates instead of overflowing
};

// Pixel storage that is not zero-filled on resize: decoding writes every byte
// anyway, and filling first would touch each page of a large image twice.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Pixels = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  Pixels pixels;          // rows top to bottom, no padding

  uint8_t& at(uint32_t x, uint32_t y, uint32_t c) { return pixels[(std::size_t(y) * width + x) * channels + c]; }
  uint8_t at(uint32_t x, uint32_t y, uint32_t c) const { return pixels[(std::size_t(y) * width + x) * channels + c]; }
};

// The format is recognised from the content. Reads only the header; never
// allocates pixel memory.
Expected<Header> read_header(std::string_view bytes);

// Checks the header against kPixelBudget, then decodes. Error texts are the
// decoder's own, without any prefix.
Expected<Image> decode(std::string_view bytes);

Expected<std::string> encode_png(const Image& image);

// The longest side an image is brought to, for an engine accepting sides up to `limit`.
uint32_t target_longest_side(uint32_t longest, uint32_t limit);

struct Plan {
  double scale = 1;
  bool resize = false;
  uint32_t width = 0, height = 0;  // after resizing
  bool to_rgb = false;             // enlarged by more than 5 %
  bool sharpen = false;            // to_rgb and both sides at least 3
};
Plan plan_for_ocr(uint32_t width, uint32_t height, uint32_t limit);

// Separable Lanczos resampling with radius 3 (kernel sinc(x)·sinc(x/3)).
Image resize_lanczos3(const Image& src, uint32_t width, uint32_t height);

// Drops alpha, widens grey.
Image to_rgb(const Image& src);

// 3 × 3 cross: 3 × centre − ½ × (up + down + left + right), edges clamped,
// rounded half away from zero and clamped to 0–255; reads only `src`.
Image sharpen_cross(const Image& src);

// The most memory `prepare_for_ocr` holds at once for an image with this
// header and plan: pixels, row pointers, float rows, resampling tables and
// the copies of each step. Saturates instead of overflowing.
uint64_t working_bytes(const Header& header, const Plan& plan);

// Decode, check, resize, sharpen and re-encode as PNG. What would need more
// than kPixelBudget bytes in all (working_bytes) is refused before decoding. Errors carry their
// fixed Chinese prefixes ("图片解析失败: ", "图片尺寸为空", "图片预处理失败: ").
Expected<std::string> prepare_for_ocr(std::string_view bytes, uint32_t limit);

}  // namespace veskora::image
