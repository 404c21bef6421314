/*
 * Prepares PNG and JPEG images for OCR and returns them as PNG. prepare_for_ocr reads just the
 * header, plans the steps, estimates their peak memory and refuses the image before decoding if
 * that exceeds the budget. Otherwise it decodes, then resizes, converts to RGB and sharpens as the
 * plan asks, and encodes. The estimate in working_bytes mirrors these steps and the buffers they
 * hold, so a change to one needs the same change in the other.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "image_codecs.h"

namespace veskora::image {
namespace {

// Input shorter than the magic gives a shorter substr and simply compares unequal.
bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// Names the common formats we refuse, so the error says what was sent.
std::string unsupported(std::string_view bytes) {
  if (bytes.empty()) return "empty image data";
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "unsupported image format: GIF";
  // RIFF is a container for other formats too, so the type at offset 8 has to match as well.
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
    return "unsupported image format: WebP";
  if (starts_with(bytes, "BM")) return "unsupported image format: BMP";
  if (starts_with(bytes, "II*\0") || starts_with(bytes, "MM\0*")) return "unsupported image format: TIFF";
  return "unsupported image format";
}

constexpr std::string_view kPngMagic("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kJpegMagic("\xff\xd8\xff", 3);

// The Lanczos kernel sinc(x)·sinc(x/3), written over one denominator. At 0 that would be 0/0, so
// the limit 1 is returned; from 3 outwards the kernel is zero.
double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// For each destination coordinate: the first source index and normalised
// weights. Downscaling widens the kernel by the ratio so every source pixel
// contributes.
struct Taps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  // Where the weights of a destination index start in the flat `weights` table. `count` of them
  // follow, for source indices first, first + 1 and so on.
  std::vector<uint32_t> offset;
  std::vector<float> weights;
};

// Both sizes must be at least 1: a zero dst divides by zero, and a zero src leaves no index to
// clamp to.
Taps make_taps(uint32_t src, uint32_t dst) {
  Taps t;
  t.first.resize(dst);
  t.count.resize(dst);
  t.offset.resize(dst);
  double ratio = double(src) / dst;
  double widen = std::max(ratio, 1.0);
  double support = 3.0 * widen;
  // Reserved once: growing by doubling would hold up to three times the
  // table while it moves, past what working_bytes reckons.
  t.weights.reserve(std::size_t(dst) * std::min<std::size_t>(src, std::size_t(std::ceil(2 * support)) + 2));
  std::vector<double> w;
  for (uint32_t j = 0; j < dst; ++j) {
    // Pixels are taken at their centres, hence the halves. From 4 to 2 pixels the ratio is 2 and
    // the support 6; index 0 has its centre at 1, so its range -5 to 7 is cut to source pixels 0
    // to 3.
    double centre = (j + 0.5) * ratio;
    auto left = static_cast<int64_t>(std::floor(centre - support));
    auto right = static_cast<int64_t>(std::ceil(centre + support));
    left = std::clamp<int64_t>(left, 0, src - 1);
    // At least one source pixel remains, however the range is cut at the edges.
    right = std::clamp<int64_t>(right, left + 1, src);
    w.clear();
    double sum = 0;
    for (int64_t i = left; i < right; ++i) {
      double v = lanczos3((double(i) + 0.5 - centre) / widen);
      w.push_back(v);
      sum += v;
    }
    t.first[j] = static_cast<uint32_t>(left);
    t.count[j] = static_cast<uint32_t>(w.size());
    t.offset[j] = static_cast<uint32_t>(t.weights.size());
    // Weights that add up to 1 keep flat areas at their brightness, also at the edges where part
    // of the kernel is cut off.
    for (double v : w) t.weights.push_back(static_cast<float>(sum != 0 ? v / sum : v));
  }
  return t;
}

// The kernel has negative lobes, so sums can leave 0 to 255 near sharp edges. Clamping has to
// precede the cast, which is undefined for a float out of range.
uint8_t to_byte(float v) {
  float r = std::round(v);
  return static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

}  // namespace

// Saturates instead of wrapping, so a huge image cannot come out as a small number and slip under
// the budget. The first test also guards the division against zero.
uint64_t Header::decoded_bytes() const {
  uint64_t pixels = uint64_t(width) * height;  // both below 2^32: fits
  if (bytes_per_pixel && pixels > std::numeric_limits<uint64_t>::max() / bytes_per_pixel)
    return std::numeric_limits<uint64_t>::max();
  return pixels * bytes_per_pixel;
}

namespace detail {

// Nullopt means the image fits; a size equal to the budget still does.
std::optional<std::string> over_budget(const Header& header) {
  if (header.decoded_bytes() <= kPixelBudget) return std::nullopt;
  return "image of " + std::to_string(header.width) + " × " + std::to_string(header.height) + " pixels needs " +
         std::to_string(header.decoded_bytes()) + " bytes, over the limit of " + std::to_string(kPixelBudget);
}

}  // namespace detail

// The leading bytes decide the format. decode makes the same tests, so the header and the pixels
// come from the same codec.
Expected<Header> read_header(std::string_view bytes) {
  if (starts_with(bytes, kPngMagic)) return detail::png_header(bytes);
  if (starts_with(bytes, kJpegMagic)) return detail::jpeg_header(bytes);
  return Expected<Header>::failure(unsupported(bytes));
}

Expected<Image> decode(std::string_view bytes) {
  if (starts_with(bytes, kPngMagic)) return detail::png_decode(bytes);
  if (starts_with(bytes, kJpegMagic)) return detail::jpeg_decode(bytes);
  return Expected<Image>::failure(unsupported(bytes));
}

// Shrinks to the limit, keeps sides from 1600 up to it, and enlarges smaller ones at most four
// times, up to 1600 or the limit. With a limit of 4000, 300 gives 1200, 500 gives 1600 and 5000
// gives 4000.
uint32_t target_longest_side(uint32_t longest, uint32_t limit) {
  if (longest > limit) return limit;
  if (longest >= 1600) return longest;
  uint64_t enlarged = std::min<uint64_t>({uint64_t(longest) * 4, limit, 1600});
  return static_cast<uint32_t>(std::max<uint64_t>(enlarged, longest));
}

// An 800 × 600 image with a limit of 4000 has scale 2: it becomes 1600 × 1200, RGB and sharpened.
// A 4000 × 3000 one with a limit of 2000 is halved and gets neither.
Plan plan_for_ocr(uint32_t width, uint32_t height, uint32_t limit) {
  Plan p;
  p.width = width;
  p.height = height;
  uint32_t longest = std::max(width, height);
  // An empty image has no scale; returning here avoids the division by zero.
  if (longest == 0) return p;
  p.scale = double(target_longest_side(longest, limit)) / double(longest);
  // Changes below half a percent are skipped: 2005 pixels with a limit of 2000 stay 2005, so the
  // result can exceed the limit by that little.
  if (std::fabs(p.scale - 1.0) >= 0.005) {
    p.resize = true;
    auto side = [&](uint32_t v) {
      double r = std::round(double(v) * p.scale);
      // The short side of a very thin image could round to 0, which make_taps cannot take.
      return static_cast<uint32_t>(std::clamp(r, 1.0, 4294967295.0));
    };
    p.width = side(width);
    p.height = side(height);
  }
  p.to_rgb = p.scale > 1.05;
  p.sharpen = p.to_rgb && p.width >= 3 && p.height >= 3;
  return p;
}

// Filters columns and rows separately, so a pixel costs the sum of the two tap counts and not
// their product. All sides must be at least 1.
Image resize_lanczos3(const Image& src, uint32_t width, uint32_t height) {
  const uint32_t ch = src.channels;
  Taps tx = make_taps(src.width, width);
  Taps ty = make_taps(src.height, height);

  // Horizontal pass into floats, then vertical pass into bytes; rounding
  // only once keeps the two passes from compounding error.
  std::vector<float> mid(std::size_t(width) * src.height * ch);
  for (uint32_t y = 0; y < src.height; ++y) {
    const uint8_t* row = src.pixels.data() + std::size_t(y) * src.width * ch;
    float* out = mid.data() + std::size_t(y) * width * ch;
    for (uint32_t x = 0; x < width; ++x) {
      const float* w = tx.weights.data() + tx.offset[x];
      const uint8_t* in = row + std::size_t(tx.first[x]) * ch;
      for (uint32_t c = 0; c < ch; ++c) {
        float acc = 0;
        for (uint32_t k = 0; k < tx.count[x]; ++k) acc += w[k] * in[k * ch + c];
        out[x * ch + c] = acc;
      }
    }
  }

  Image dst;
  dst.width = width;
  dst.height = height;
  dst.channels = ch;
  dst.pixels.resize(std::size_t(width) * height * ch);
  const std::size_t row_len = std::size_t(width) * ch;
  std::vector<float> acc(row_len);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = ty.weights.data() + ty.offset[y];
    // Adds whole weighted rows, which walks `mid` in memory order instead of jumping down each
    // column.
    for (uint32_t k = 0; k < ty.count[y]; ++k) {
      const float* in = mid.data() + std::size_t(ty.first[y] + k) * row_len;
      const float wk = w[k];
      for (std::size_t i = 0; i < row_len; ++i) acc[i] += wk * in[i];
    }
    uint8_t* out = dst.pixels.data() + std::size_t(y) * row_len;
    for (std::size_t i = 0; i < row_len; ++i) out[i] = to_byte(acc[i]);
  }
  return dst;
}

Image to_rgb(const Image& src) {
  if (src.channels == 3) return src;
  Image dst;
  dst.width = src.width;
  dst.height = src.height;
  dst.channels = 3;
  std::size_t n = std::size_t(src.width) * src.height;
  dst.pixels.resize(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* p = src.pixels.data() + i * src.channels;
    // The first sample of a one- or two-channel pixel fills all three. A fourth sample is dropped,
    // not blended in.
    for (int c = 0; c < 3; ++c) dst.pixels[i * 3 + c] = src.channels <= 2 ? p[0] : p[c];
  }
  return dst;
}

Image sharpen_cross(const Image& src) {
  // Reads come from src and writes go to the copy, so pixels already sharpened do not affect their
  // neighbours.
  Image dst = src;
  const uint32_t w = src.width, h = src.height, ch = src.channels;
  for (uint32_t y = 0; y < h; ++y) {
    // At the border the pixel itself stands in for the missing neighbour.
    uint32_t up = y ? y - 1 : 0, down = y + 1 < h ? y + 1 : h - 1;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t left = x ? x - 1 : 0, right = x + 1 < w ? x + 1 : w - 1;
      for (uint32_t c = 0; c < ch; ++c) {
        // Twice the result in integers: 6·centre − sum is exact, and halving
        // with rounding away from zero matches round(3·centre − ½·sum).
        int twice =
            6 * src.at(x, y, c) - (src.at(x, up, c) + src.at(x, down, c) + src.at(left, y, c) + src.at(right, y, c));
        // Centre 100 with neighbours summing to 361 gives 600 − 361 = 239, so 120 for 119.5. A
        // flat area gives 6v − 4v = 2v and stays unchanged.
        int v = twice >= 0 ? (twice + 1) / 2 : -((-twice + 1) / 2);
        dst.at(x, y, c) = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
  return dst;
}

// Estimates the most memory held at any one step; `image` is the size of the picture passed from
// step to step. A 1000 × 1000 image of 3 bytes per pixel that needs no changes peaks at encoding:
// 6,000,000 bytes plus 8,000 for 8-byte row pointers.
uint64_t working_bytes(const Header& header, const Plan& plan) {
  // In doubles: the sides reach 2^31, and the products only need to be
  // compared with the budget, not kept exact.
  const double channels = std::min(header.bytes_per_pixel, 4u);  // decoded to 8-bit samples, at most RGBA
  const double in_pixels = double(header.width) * header.height;
  const double out_pixels = double(plan.width) * plan.height;
  const double pointer = sizeof(void*);
  const double decoded = in_pixels * channels;
  // Decoding: the pixels, a pointer per row, and RGB beside CMYK for a JPEG.
  double peak =
      decoded + header.height * pointer + (header.format == Format::Jpeg && channels == 4 ? in_pixels * 3 : 0);
  double image = decoded;
  if (plan.resize) {
    // Each destination sample weighs about 6 × the shrink ratio source samples.
    auto taps = [](double src, double dst) {
      // Follows make_taps: up to that many float weights per destination index, three index
      // arrays, and one row of doubles as scratch.
      double per = std::min(src, std::ceil(6 * std::max(src / dst, 1.0)) + 2);
      return dst * (per * sizeof(float) + 3 * sizeof(uint32_t)) + per * sizeof(double);
    };
    double mid = double(plan.width) * header.height * channels * sizeof(float);
    double out = out_pixels * channels;
    peak = std::max(peak, image + taps(header.width, plan.width) + taps(header.height, plan.height) + mid + out +
                              plan.width * channels * sizeof(float));
    image = out;
  }
  if (plan.to_rgb) {
    // Source and result exist side by side during the conversion; afterwards only the result
    // counts.
    peak = std::max(peak, image + out_pixels * 3);
    image = out_pixels * 3;
  }
  if (plan.sharpen) peak = std::max(peak, image * 2);
  // Encoding: a pointer per row and the compressed output, at worst about the raw size.
  peak = std::max(peak, image * 2 + plan.height * pointer);
  // 1.8e19 lies just below 2^64. Casting a double beyond the range of uint64_t is undefined, so
  // such sums saturate.
  return peak >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(peak);
}

Expected<std::string> prepare_for_ocr(std::string_view bytes, uint32_t limit) {
  // The pixel count alone does not bound the work: a 1 × 100,000,000 PNG of
  // a few hundred kilobytes needs gigabytes of row pointers, float rows and
  // resampling tables. The whole preparation is checked before decoding.
  auto header = read_header(bytes);
  if (!header) return Expected<std::string>::failure("图片解析失败: " + header.error());
  // A zero side would divide by zero in the estimate; such an image is refused after decoding
  // instead.
  if (header->width && header->height) {
    uint64_t need = working_bytes(*header, plan_for_ocr(header->width, header->height, limit));
    if (need > kPixelBudget)
      return Expected<std::string>::failure("图片解析失败: image of " + std::to_string(header->width) + " × " +
                                            std::to_string(header->height) + " pixels needs about " +
                                            std::to_string(need) + " bytes to prepare, over the limit of " +
                                            std::to_string(kPixelBudget));
  }
  auto decoded = decode(bytes);
  if (!decoded) return Expected<std::string>::failure("图片解析失败: " + decoded.error());
  Image image = std::move(decoded).value();
  if (image.width == 0 || image.height == 0) return Expected<std::string>::failure("图片尺寸为空");
  // Planned again from the decoded sizes, which are what the steps below work on.
  Plan plan = plan_for_ocr(image.width, image.height, limit);
  // Resizing comes first, as the plan's sharpen flag depends on the new size. Each result replaces
  // `image`, so the earlier buffer is not kept, as working_bytes assumes.
  if (plan.resize) image = resize_lanczos3(image, plan.width, plan.height);
  if (plan.to_rgb) image = to_rgb(image);
  if (plan.sharpen) image = sharpen_cross(image);
  auto png = encode_png(image);
  if (!png) return Expected<std::string>::failure("图片预处理失败: " + png.error());
  return png;
}

}  // namespace veskora::image
