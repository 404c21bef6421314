/*
 * Tests the preparation of images for OCR in layers: the size rule and plan, the resize and
 * sharpen steps, the PNG and JPEG codecs, and the memory budget. Helpers build pixels from a
 * formula and encode them with the tested encoder, or write PNG and JPEG bytes through libpng,
 * libjpeg and zlib where a form is needed that the encoder does not produce. Whole-pipeline tests
 * encode an image, run prepare_for_ocr and decode the result to inspect it. Resizing is also
 * compared with a slow direct evaluation of the kernel, and memory use is measured in a forked
 * child.
 */
#include "veskora/image.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>

namespace {

using namespace veskora::image;

// Fills the image from `f(x, y, channel)`, with channels interleaved in `pixels`. The callbacks
// narrow to uint8_t, so patterns that exceed 255 wrap around.
Image make(uint32_t w, uint32_t h, uint32_t ch, const std::function<uint8_t(uint32_t, uint32_t, uint32_t)>& f) {
  Image im;
  im.width = w;
  im.height = h;
  im.channels = ch;
  // Widening `w` first makes the whole product a size_t and keeps it from wrapping at 32 bits.
  im.pixels.resize(std::size_t(w) * h * ch);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < ch; ++c) im.at(x, y, c) = f(x, y, c);
  return im;
}

std::string png_of(const Image& im) {
  auto png = encode_png(im);
  EXPECT_TRUE(png.ok()) << png.error();
  // ASSERT macros cannot be used in a function that returns a value, so a failed encode is
  // recorded above and an empty string goes on to the caller.
  return png.ok() ? *png : std::string();
}

void put_be32(std::string& s, uint32_t v) {
  // PNG stores integers with the highest byte first: 300 is written as 00 00 01 2C.
  for (int shift : {24, 16, 8, 0}) s += static_cast<char>(v >> shift & 0xFF);
}

// Signature, IHDR and the head of IDAT: enough for the header, too little to decode.
std::string png_header_only(uint32_t w, uint32_t h, uint8_t depth, uint8_t color_type) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  std::string chunk = "IHDR";
  put_be32(chunk, w);
  put_be32(chunk, h);
  chunk += static_cast<char>(depth);
  chunk += static_cast<char>(color_type);
  // Compression method, filter method and interlace mode, all zero.
  chunk += std::string(3, '\0');
  // The length counts the data alone, 4 + 4 + 1 + 1 + 3 = 13, and leaves out the chunk name. The
  // checksum below covers the name and the data but not the length.
  put_be32(s, 13);
  s += chunk;
  put_be32(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size())));
  // The start of an IDAT chunk whose data never comes.
  put_be32(s, 4096);
  s += "IDAT";
  return s;
}

// A PNG in a form our encoder never writes: 16-bit or palette with transparency.
std::string png_special(uint32_t w, uint32_t h, int depth, int color_type, bool trns) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands each finished piece to this callback, which finds `out` through the io pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) { static_cast<std::string*>(png_get_io_ptr(p))->append((char*)d, n); },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{0, 0, 0}, {200, 100, 50}};
  png_byte alpha[2] = {0, 255};
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
  // Transparency entries belong to palette indexes, so they follow the palette, and both must be
  // set before png_write_info writes the chunks out.
  if (trns) png_set_tRNS(png, info, alpha, 2, nullptr);
  png_write_info(png, info);
  int channels = color_type == PNG_COLOR_TYPE_PALETTE ? 1 : color_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
  // A 16-bit sample takes two bytes, so a row of five RGBA pixels is 5 × 4 × 2 = 40 bytes.
  std::vector<uint8_t> row(std::size_t(w) * channels * (depth == 16 ? 2 : 1));
  for (uint32_t y = 0; y < h; ++y) {
    // Palette rows alternate between index 0 and 1, starting with 0 at the top left. The other
    // forms use 0x80 in both bytes of a sample, so reducing 16 bits to 8 gives 0x80 whether by
    // dropping the low byte or by scaling.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = color_type == PNG_COLOR_TYPE_PALETTE ? (i + y) % 2 : 0x80;
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Takes one channel or three; anything but one is declared as RGB.
std::string jpeg_of(const Image& im) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error handler has to be in place before jpeg_create_compress, which can already report
  // errors.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and leaves it to the caller, hence the
  // free after the copy.
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = im.width;
  cinfo.image_height = im.height;
  cinfo.input_components = static_cast<int>(im.channels);
  cinfo.in_color_space = im.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first, and the quality is set
  // afterwards so that it is not overwritten.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(im.pixels.data()) + std::size_t(cinfo.next_scanline) * im.width * im.channels;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buf), size);
  free(buf);
  return out;
}

// Below 400 the longest side is multiplied by four, from 400 to 1600 it becomes 1600, and larger
// sides stay as they are. The limit then caps the result, so 399 gives 1596 but 1000 under a limit
// of 900 is reduced to 900.
TEST(ImagePlan, TargetSideFollowsTheSizeRule) {
  struct Case {
    uint32_t longest, limit, target;
  } cases[] = {
      {300, 4096, 1200},  {399, 4096, 1596},  {400, 4096, 1600},  {1000, 4096, 1600},
      {1599, 4096, 1600}, {1600, 4096, 1600}, {4096, 4096, 4096}, {4097, 4096, 4096},
      {8000, 4096, 4096}, {1, 4096, 4},       {1000, 1200, 1200},  // the limit caps the enlargement
      {1000, 900, 900},
  };
  for (const auto& c : cases) EXPECT_EQ(target_longest_side(c.longest, c.limit), c.target) << c.longest;
}

// The scale is target over longest side, and the other side is rounded. For 2 × 500 it is 1600 /
// 500 = 3.2, so the width 6.4 becomes 6. For 1530 × 20 it is about 1.046: enough to resize, with
// 20.9 rounded to 21, but too little for RGB conversion or sharpening. A scale very close to 1
// leaves the image alone.
TEST(ImagePlan, WorkedExamples) {
  struct Case {
    uint32_t w, h;
    bool resize;
    uint32_t out_w, out_h;
    bool to_rgb, sharpen;
  } cases[] = {
      {300, 120, true, 1200, 480, true, true},
      {1000, 400, true, 1600, 640, true, true},
      {1598, 900, false, 1598, 900, false, false},  // scale ≈ 1.0013
      {1920, 1080, false, 1920, 1080, false, false},
      {8000, 3000, true, 4096, 1536, false, false},
      {1, 1, true, 4, 4, true, true},
      {2, 500, true, 6, 1600, true, true},
      {1595, 10, false, 1595, 10, false, false},  // scale ≈ 1.0031: kept, not sharpened
      {1000, 1, true, 1600, 2, true, false},      // enlarged but too thin to sharpen
      {1, 400, true, 4, 1600, true, true},
      {1530, 20, true, 1600, 21, false, false},  // enlarged by under 5 %
  };
  for (const auto& c : cases) {
    Plan p = plan_for_ocr(c.w, c.h, 4096);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(p.resize, c.resize);
    EXPECT_EQ(p.width, c.out_w);
    EXPECT_EQ(p.height, c.out_h);
    EXPECT_EQ(p.to_rgb, c.to_rgb);
    EXPECT_EQ(p.sharpen, c.sharpen);
  }
}

// Clearly enlarged images come out as RGB whatever they were, while kept or reduced ones hold on
// to their channels: the RGBA 1595 × 10 stays at four and the grey 8000 × 3000 at one.
TEST(ImagePrepare, WorkedExamplesEndToEnd) {
  struct Case {
    uint32_t w, h, channels;
    uint32_t out_w, out_h, out_channels;
  } cases[] = {
      {300, 120, 4, 1200, 480, 3}, {1000, 400, 1, 1600, 640, 3}, {1598, 900, 3, 1598, 900, 3},   {1, 1, 2, 4, 4, 3},
      {2, 500, 3, 6, 1600, 3},     {1595, 10, 4, 1595, 10, 4},   {8000, 3000, 1, 4096, 1536, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Image in = make(c.w, c.h, c.channels,
                    [](uint32_t x, uint32_t y, uint32_t ch) { return uint8_t(x * 7 + y * 3 + ch * 50); });
    auto prepared = prepare_for_ocr(png_of(in), 4096);
    ASSERT_TRUE(prepared.ok()) << prepared.error();
    auto out = decode(*prepared);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->width, c.out_w);
    EXPECT_EQ(out->height, c.out_h);
    EXPECT_EQ(out->channels, c.out_channels);
    if (c.out_w == c.w && c.out_h == c.h) {
      EXPECT_EQ(out->pixels, in.pixels);  // kept means untouched
    }
  }
}

TEST(ImagePrepare, EnlargedImageIsSharpenedAfterResizing) {
  // A 1 × 1 image enlarges to a flat 4 × 4; sharpening a flat image leaves it
  // flat, so any drift shows a fault in either step.
  Image one = make(1, 1, 4, [](uint32_t, uint32_t, uint32_t c) { return uint8_t(40 + c * 30); });
  // The source alpha is 40 + 3 × 30 = 130, yet the colours are expected unchanged, so alpha must
  // be dropped and not blended in.
  auto out = decode(*prepare_for_ocr(png_of(one), 4096));
  ASSERT_TRUE(out.ok());
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ((std::array{out->at(x, y, 0), out->at(x, y, 1), out->at(x, y, 2)}),
                (std::array<uint8_t, 3>{40, 70, 100}));

  // 300 × 120 with a dark bar: the prepared image equals resize then sharpen.
  Image bar = make(300, 120, 3, [](uint32_t x, uint32_t, uint32_t) { return uint8_t(x >= 100 && x < 110 ? 20 : 230); });
  auto prepared = decode(*prepare_for_ocr(png_of(bar), 4096));
  ASSERT_TRUE(prepared.ok());
  EXPECT_EQ(prepared->pixels, sharpen_cross(resize_lanczos3(bar, 1200, 480)).pixels);
  // Shows that sharpening changes this image at all; otherwise the equality above would also hold
  // with the step left out.
  EXPECT_NE(prepared->pixels, resize_lanczos3(bar, 1200, 480).pixels);
}

// Channel 0 carries the grid, channel 1 its inverse to reach the upper clamp, and channel 2 is
// flat and must not move.
TEST(ImageSharpen, CrossKernelWithClampedEdges) {
  const uint8_t grid[3][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 91}};
  Image in = make(3, 3, 3, [&](uint32_t x, uint32_t y, uint32_t c) {
    return c == 0 ? grid[y][x] : c == 1 ? uint8_t(255 - grid[y][x]) : uint8_t(7);
  });
  Image out = sharpen_cross(in);
  // 3·c − ½·(up + down + left + right), outside neighbours replaced by the edge.
  const uint8_t want0[3][3] = {{0, 5, 20}, {35, 50, 65}, {80, 95, 112}};  // 64.5 → 65, 94.5 → 95
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(out.at(x, y, 0), want0[y][x]) << x << "," << y;
      EXPECT_EQ(out.at(x, y, 2), 7);
    }
  EXPECT_EQ(out.at(0, 0, 1), 255);  // 265 clamps
  EXPECT_EQ(out.at(1, 1, 1), 205);
  // Its mirror value in channel 0 is 64.5 and also rounds up, so rounding halves to even would
  // fail here: it gives 64 and 190.
  EXPECT_EQ(out.at(2, 1, 1), 191);  // 190.5 rounds away from zero
  EXPECT_EQ(in.at(1, 1, 0), 50);    // the input is not written
}

double lanczos3(double x) {
  // The formula divides by x, so its limit at zero is returned directly.
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  double p = std::numbers::pi * x;
  // A sinc multiplied by a sinc three times as wide, which brings the kernel smoothly to zero at
  // ±3.
  return std::sin(p) / p * std::sin(p / 3) / (p / 3);
}

// Straight from the definition: every source pixel weighted by the 2-D
// kernel at its distance from the output pixel's centre, normalised.
uint8_t reference(const Image& src, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t c) {
  double rx = double(src.width) / w, ry = double(src.height) / h;
  // When shrinking, the kernel is stretched by the ratio so that it averages all the pixels it
  // covers; when enlarging it keeps its width. From 9 to 4 pixels the ratio is 2.25 and the reach
  // 3 × 2.25 = 6.75 source pixels each way.
  double sx = std::max(rx, 1.0), sy = std::max(ry, 1.0);
  // Positions refer to pixel centres: with a ratio of 2.25, output pixel 0 is centred at 0.5 ×
  // 2.25 = 1.125 in the source.
  double cx = (x + 0.5) * rx, cy = (y + 0.5) * ry;
  double wx_sum = 0, wy_sum = 0, acc = 0;
  // The sums run over real pixels only, so near a border the remaining weights are scaled up to
  // make one, and no edge pixel is repeated.
  for (uint32_t i = 0; i < src.width; ++i) wx_sum += lanczos3((i + 0.5 - cx) / sx);
  for (uint32_t j = 0; j < src.height; ++j) wy_sum += lanczos3((j + 0.5 - cy) / sy);
  for (uint32_t j = 0; j < src.height; ++j)
    for (uint32_t i = 0; i < src.width; ++i)
      acc += lanczos3((i + 0.5 - cx) / sx) * lanczos3((j + 0.5 - cy) / sy) * src.at(i, j, c);
  // The kernel has negative lobes, so the sum can leave 0 to 255 and needs the clamp before
  // narrowing.
  return static_cast<uint8_t>(std::clamp(std::round(acc / (wx_sum * wy_sum)), 0.0, 255.0));
}

TEST(ImageResize, MatchesTheKernelDefinition) {
  // One channel is a wrapping gradient, the other a bright cross whose hard edges exercise the
  // negative lobes.
  Image src = make(9, 7, 2, [](uint32_t x, uint32_t y, uint32_t c) {
    return uint8_t(c ? (x == 4 || y == 3 ? 255 : 0) : (x * 29 + y * 11) % 256);
  });
  // Covers enlarging, shrinking, one axis each way, unchanged size and a single pixel. Results may
  // differ from the reference by one level, which leaves room for rounding.
  struct Size {
    uint32_t w, h;
  } sizes[] = {{36, 28}, {4, 3}, {20, 5}, {9, 7}, {1, 1}};
  for (auto s : sizes) {
    Image out = resize_lanczos3(src, s.w, s.h);
    ASSERT_EQ(out.pixels.size(), std::size_t(s.w) * s.h * 2);
    for (uint32_t y = 0; y < s.h; ++y)
      for (uint32_t x = 0; x < s.w; ++x)
        for (uint32_t c = 0; c < 2; ++c)
          ASSERT_NEAR(out.at(x, y, c), reference(src, s.w, s.h, x, y, c), 1)
              << s.w << "x" << s.h << " at " << x << "," << y << " channel " << c;
  }
}

TEST(ImageResize, KeepsFlatImagesFlatAndRingsAtEdges) {
  Image flat = make(7, 5, 3, [](uint32_t, uint32_t, uint32_t c) { return uint8_t(100 + c); });
  for (auto [w, h] : {std::pair{28, 20}, {3, 2}, {13, 1}}) {
    Image out = resize_lanczos3(flat, w, h);
    // Channels are interleaved, so `i % 3` is the channel. Weights that did not sum to one would
    // shift the level.
    for (uint32_t i = 0; i < out.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], 100 + i % 3);
  }
  // The negative lobes overshoot a step: darker than the dark side next to it.
  Image step = make(8, 1, 1, [](uint32_t x, uint32_t, uint32_t) { return uint8_t(x < 4 ? 60 : 200); });
  Image up = resize_lanczos3(step, 32, 1);
  EXPECT_LT(*std::min_element(up.pixels.begin(), up.pixels.end()), 60);
  EXPECT_GT(*std::max_element(up.pixels.begin(), up.pixels.end()), 200);
}

TEST(ImageCodec, PngRoundTripsEveryChannelLayout) {
  for (uint32_t ch = 1; ch <= 4; ++ch) {
    Image in = make(17, 9, ch, [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(x * 13 + y * 7 + c); });
    auto out = decode(png_of(in));
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->channels, ch);
    EXPECT_EQ(out->pixels, in.pixels);
  }
}

// The header figure counts 16-bit samples as two bytes and a palette pixel as its expanded colour,
// plus one for transparency. Decoding reduces samples to one byte, so 16-bit RGBA has 8 bytes a
// pixel in the header and four channels afterwards.
TEST(ImageCodec, ExpandsSixteenBitAndPaletteImages) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t header_bpp, channels;
    uint8_t first;
  } cases[] = {
      {"16-bit RGBA", png_special(5, 4, 16, PNG_COLOR_TYPE_RGB_ALPHA, false), 8, 4, 0x80},
      {"16-bit RGB", png_special(5, 4, 16, PNG_COLOR_TYPE_RGB, false), 6, 3, 0x80},
      {"palette", png_special(5, 4, 8, PNG_COLOR_TYPE_PALETTE, false), 3, 3, 0},
      {"palette with tRNS", png_special(5, 4, 8, PNG_COLOR_TYPE_PALETTE, true), 4, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto header = read_header(c.bytes);
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header->bytes_per_pixel, c.header_bpp);
    auto im = decode(c.bytes);
    ASSERT_TRUE(im.ok()) << im.error();
    EXPECT_EQ(im->channels, c.channels);
    EXPECT_EQ(im->pixels[0], c.first);
  }
  // Pixel (1, 0) has index 1, whose palette colour is 200, 100, 50 with alpha 255.
  auto pal = decode(png_special(5, 4, 8, PNG_COLOR_TYPE_PALETTE, true));
  EXPECT_EQ((std::array{pal->at(1, 0, 0), pal->at(1, 0, 1), pal->at(1, 0, 2), pal->at(1, 0, 3)}),
            (std::array<uint8_t, 4>{200, 100, 50, 255}));
}

TEST(ImageCodec, DecodesJpegFromContent) {
  Image rgb = make(32, 16, 3, [](uint32_t x, uint32_t, uint32_t c) { return uint8_t(c == 0 ? 200 : x * 4); });
  Image grey = make(8, 8, 1, [](uint32_t, uint32_t, uint32_t) { return uint8_t(90); });
  auto a = decode(jpeg_of(rgb));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->width, 32u);
  EXPECT_EQ(a->channels, 3u);
  // JPEG is lossy, so values are compared with a tolerance even at quality 95.
  EXPECT_NEAR(a->at(3, 3, 0), 200, 4);
  auto b = decode(jpeg_of(grey));
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->channels, 1u);
  EXPECT_NEAR(b->at(4, 4, 0), 90, 2);
}

TEST(ImageCodec, RefusesOtherFormatsAndBrokenData) {
  std::string png = png_of(make(4, 4, 3, [](uint32_t, uint32_t, uint32_t) { return uint8_t(1); }));
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // exact, or null for the decoder's own text
  } cases[] = {
      {"empty", "", "empty image data"},
      {"gif", "GIF89a\x01\x00\x01\x00", "unsupported image format: GIF"},
      {"webp", std::string("RIFF\x1a\0\0\0WEBPVP8 ", 16), "unsupported image format: WebP"},
      {"bmp", "BM\x3a\0\0\0", "unsupported image format: BMP"},
      {"text", "hello", "unsupported image format"},
      {"truncated png", png.substr(0, png.size() / 2), nullptr},
      {"png signature only", png.substr(0, 8), nullptr},
      {"jpeg marker only", "\xff\xd8\xff", nullptr},
  };
  for (const auto& c : cases) {
    auto got = decode(c.bytes);
    ASSERT_FALSE(got.ok()) << c.name;
    if (c.error) EXPECT_EQ(got.error(), c.error) << c.name;
    else EXPECT_FALSE(got.error().empty()) << c.name;
  }
  // The literal ends at its first NUL when converted, which leaves the GIF signature intact.
  // Preparation puts its own prefix before the decoder's text.
  auto prepared = prepare_for_ocr("GIF89a\x01\x00\x01\x00", 4096);
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), "图片解析失败: unsupported image format: GIF");
}

TEST(ImageBudget, CheckedFromTheHeaderBeforeDecoding) {
  // Each file ends after its header, so reaching the pixel data would fail
  // with a read error: the budget message proves the order of the checks.
  struct Case {
    // The expected size is width × height × bytes per pixel: 16384 × 8192 × 4 is exactly
    // 536,870,912, and one more row adds 65,536.
    uint32_t w, h;
    uint8_t depth, color;
    uint64_t bytes;
    bool over;
  } cases[] = {
      {16384, 8192, 8, 6, 536870912ull, false},  // RGBA, exactly the budget
      {16384, 8193, 8, 6, 536936448ull, true},
      {8192, 8192, 16, 6, 536870912ull, false},  // 16-bit RGBA: 8 bytes a pixel
      {8192, 8193, 16, 6, 536936448ull, true},
      {0x7fffffff, 0x7fffffff, 16, 6, UINT64_MAX, true},  // saturates instead of wrapping
      {100000, 100000, 8, 0, 10000000000ull, true},       // over libpng's default side limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::string bytes = png_header_only(c.w, c.h, c.depth, c.color);
    auto header = read_header(bytes);
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header->decoded_bytes(), c.bytes);
    auto got = decode(bytes);
    ASSERT_FALSE(got.ok());
    bool budget = got.error().find("over the limit of 536870912") != std::string::npos;
    // Every row fails to decode, since the pixel data is absent; what differs is whether the
    // budget or the read error comes first.
    EXPECT_EQ(budget, c.over) << got.error();
  }
  // A real JPEG whose frame header claims 60000 × 60000.
  std::string jpeg = jpeg_of(make(8, 8, 3, [](uint32_t, uint32_t, uint32_t) { return uint8_t(9); }));
  auto sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  // Five bytes on from the marker lie past the marker itself, the segment length and the sample
  // precision, at height and width. EA 60 is 60000, and the replacement keeps the file's length.
  jpeg.replace(sof + 5, 4, "\xea\x60\xea\x60");
  auto got = prepare_for_ocr(jpeg, 4096);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().starts_with("图片解析失败: image of 60000 × 60000 pixels needs about ")) << got.error();
  EXPECT_TRUE(got.error().ends_with("bytes to prepare, over the limit of 536870912")) << got.error();
}

// A grey 8-bit PNG of 1 × `height` black pixels, deflated as it is made:
// 100,000,000 rows come to a few hundred kilobytes.
std::string thin_png(uint32_t height) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    std::string body = type + data;
    put_be32(s, static_cast<uint32_t>(data.size()));
    s += body;
    put_be32(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string ihdr;
  put_be32(ihdr, 1);
  put_be32(ihdr, height);
  // Bit depth 8 and colour type 0, which is grey, then the three method bytes.
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 9);
  std::string rows(1 << 20, '\0');  // filter byte 0 and one pixel 0, row after row
  std::string out;
  char buf[1 << 16];
  // Each row is two bytes, the filter byte and one pixel, so 100,000,000 rows are 200,000,000
  // bytes of input.
  uint64_t left = uint64_t(height) * 2;
  int flush = Z_NO_FLUSH;
  do {
    // Feeds the same zero block again once zlib has used it up. The last piece switches to
    // Z_FINISH, which also stops further refills, and the loop then drains output until the stream
    // ends.
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      uint64_t n = std::min<uint64_t>(left, rows.size());
      z.next_in = reinterpret_cast<Bytef*>(rows.data());
      z.avail_in = static_cast<uInt>(n);
      left -= n;
      if (left == 0) flush = Z_FINISH;
    }
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = deflate(&z, flush);
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_STREAM_END) break;
  } while (true);
  deflateEnd(&z);
  chunk("IDAT", out);
  chunk("IEND", "");
  return s;
}

// Runs `prepare_for_ocr` in a child process and reports how far its resident
// memory rose above where it started, with whether it succeeded.
std::pair<bool, uint64_t> prepare_in_child(const std::string& png) {
  int fds[2];
  if (pipe(fds) != 0) return {false, 0};
  // A separate process gives a reading without the peaks left by earlier tests.
  pid_t pid = fork();
  if (pid == 0) {
    auto kib = [](const char* field) {
      // stoull skips the blanks after the field name and stops at the unit, leaving the number of
      // KiB. A field that is not found gives 0.
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.starts_with(field)) return std::stoull(line.substr(std::strlen(field)));
      return 0ull;
    };
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts from here
    uint64_t start = kib("VmRSS:");
    bool ok = prepare_for_ocr(png, 4096).ok();
    uint64_t report[2] = {ok, (kib("VmHWM:") - start) * 1024};
    (void)!write(fds[1], report, sizeof report);
    // Leaves without running exit handlers or flushing buffers inherited from the test process.
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early makes the read end at once instead
  // of blocking, and the zeroed report stands.
  close(fds[1]);
  uint64_t report[2] = {0, 0};
  (void)!read(fds[0], report, sizeof report);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return {report[0] != 0, report[1]};
}

TEST(ImageBudget, WholePreparationIsBoundedNotJustThePixels) {
  // 100 MB of pixels is under the pixel budget, but row pointers, float rows
  // and resampling tables would take gigabytes.
  std::string huge = thin_png(100'000'000);
  EXPECT_LT(huge.size(), 1u << 20);
  auto header = read_header(huge);
  ASSERT_TRUE(header.ok());
  EXPECT_LE(header->decoded_bytes(), kPixelBudget);
  // The pixels alone need 100,000,000 bytes, under the budget of 536,870,912, while the full
  // reckoning is more than twice that budget. This is why preparation checks working_bytes too.
  EXPECT_GT(working_bytes(*header, plan_for_ocr(1, 100'000'000, 4096)), 2 * kPixelBudget);
  auto refused = prepare_for_ocr(huge, 4096);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("图片解析失败: image of 1 × 100000000 pixels needs about "))
      << refused.error();
  auto [ok, peak] = prepare_in_child(huge);
  EXPECT_FALSE(ok);
  EXPECT_LT(peak, 16u << 20) << "refused before anything large was allocated";

  // A thin image that fits is prepared within what was reckoned for it.
  std::string thin = thin_png(2'000'000);
  uint64_t reckoned = working_bytes(*read_header(thin), plan_for_ocr(1, 2'000'000, 4096));
  EXPECT_LE(reckoned, kPixelBudget);
  auto [thin_ok, thin_peak] = prepare_in_child(thin);
  EXPECT_TRUE(thin_ok);
  // The extra 8 MiB allows for process memory outside the reckoning.
  EXPECT_LE(thin_peak, reckoned + (8u << 20)) << "reckoned " << reckoned;
}

}  // namespace
