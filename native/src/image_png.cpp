// PNG through libpng. libpng reports errors by longjmp, so every call that
// may fail sits in a small function whose frame holds no C++ objects; the
// objects live in the callers, which a longjmp never skips.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image_codecs.h"

namespace veskora::image::detail {
namespace {

// State shared with the libpng callbacks: reading uses data, size and pos, writing uses out, and
// both leave their failure text in error.
struct Io {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  std::string* out = nullptr;
  char error[256] = "";
};

// Must not return to libpng. The message is copied, cut to 255 characters, because it has to
// outlast the jump; control then lands in the setjmp of whichever helper is running.
void on_error(png_structp png, png_const_charp message) {
  auto* io = static_cast<Io*>(png_get_error_ptr(png));
  std::snprintf(io->error, sizeof io->error, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}
// A warning does not stop the work, and its text is discarded.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, std::size_t len) {
  auto* io = static_cast<Io*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap, whereas pos + len could. With size 100
  // and pos 90, a request for 20 bytes fails because only 10 remain.
  if (len > io->size - io->pos) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, io->data + io->pos, len);
  io->pos += len;
}

void on_write(png_structp png, png_bytep data, std::size_t len) {
  static_cast<Io*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), len);
}
// Nothing is buffered outside the string. Passing null instead would let libpng fall back to its
// stdio flush, which expects a FILE.
void on_flush(png_structp) {}

class Reader {
 public:
  // Does not report failure itself; header_of checks valid() before using either pointer. The
  // bytes are not copied and must outlive the Reader.
  explicit Reader(std::string_view bytes) {
    io_.data = reinterpret_cast<const unsigned char*>(bytes.data());
    io_.size = bytes.size();
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io_, on_error, on_warning);
    if (png_) info_ = png_create_info_struct(png_);
    if (png_) {
      png_set_read_fn(png_, &io_, on_read);
      // Our own pixel budget decides what is too large, not libpng's default
      // one-million-pixel side limit.
      png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    }
  }
  ~Reader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  // libpng keeps the address of io_, so the object must stay where it was built.
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool valid() const { return png_ && info_; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }
  const char* error() const { return io_.error; }

 private:
  Io io_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Stops at the first image data chunk, so size, colour type and any tRNS are known while no pixels
// have been decoded.
bool read_info(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

bool set_8bit_transforms(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Turns palette entries into RGB, grey below 8 bits into 8 bits, and tRNS into alpha. Together
  // with the 16-bit strip, every sample ends up as one byte.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  // Has to come after all the transforms: it recomputes the channel count and row size that
  // png_decode then asks for.
  png_read_update_info(png, info);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool write_all(png_structp png, png_infop info, const Image* image, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Indexed by channel count. Entry 0 is only filler, as encode_png rejects images with no
  // channels.
  static constexpr int kColorType[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, image->width, image->height, 8, kColorType[image->channels], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

Expected<Header> header_of(Reader& reader) {
  if (!reader.valid()) return Expected<Header>::failure("out of memory");
  if (!read_info(reader.png(), reader.info())) return Expected<Header>::failure(reader.error());
  png_structp png = reader.png();
  png_infop info = reader.info();
  uint32_t channels = 0;
  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY: channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    // A palette image counts as three channels because it is expanded to RGB, not kept as indexes.
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    default: channels = 4; break;
  }
  // A tRNS chunk turns into a full alpha channel when decoded.
  if ((channels == 1 || channels == 3) && png_get_valid(png, info, PNG_INFO_tRNS)) ++channels;
  // The header counts bytes per pixel at the file's depth, so 16-bit RGBA gives 4 * 2 = 8,
  // although the decoded image holds 4 after the strip.
  uint32_t sample = png_get_bit_depth(png, info) == 16 ? 2 : 1;
  return Header{Format::Png, png_get_image_width(png, info), png_get_image_height(png, info), channels * sample};
}

}  // namespace

Expected<Header> png_header(std::string_view bytes) {
  Reader reader(bytes);
  return header_of(reader);
}

Expected<Image> png_decode(std::string_view bytes) {
  Reader reader(bytes);
  auto header = header_of(reader);
  if (!header) return Expected<Image>::failure(header.error());
  // Checked before any pixel memory is allocated, as the dimensions are only the file's claim.
  if (auto refusal = over_budget(*header)) return Expected<Image>::failure(*refusal);
  if (!set_8bit_transforms(reader.png(), reader.info())) return Expected<Image>::failure(reader.error());

  Image image;
  image.width = header->width;
  image.height = header->height;
  image.channels = png_get_channels(reader.png(), reader.info());
  std::size_t stride = png_get_rowbytes(reader.png(), reader.info());
  // Insists on tightly packed 8-bit rows, the layout encode_png also requires: 800 pixels of RGBA
  // must give a stride of 3200.
  if (image.channels < 1 || image.channels > 4 || stride != std::size_t(image.width) * image.channels)
    return Expected<Image>::failure("unexpected PNG row layout");
  image.pixels.resize(stride * image.height);
  std::vector<png_bytep> rows(image.height);
  // The row pointers aim into image.pixels, which must not be resized until read_rows is done.
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + stride * y;
  if (!read_rows(reader.png(), rows.data())) return Expected<Image>::failure(reader.error());
  return image;
}

}  // namespace veskora::image::detail

namespace veskora::image {

Expected<std::string> encode_png(const Image& image) {
  // The row pointers below are computed from these dimensions, so the buffer must match them
  // exactly: 10 by 5 RGB needs 150 bytes.
  if (image.channels < 1 || image.channels > 4 || image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t(image.width) * image.height * image.channels)
    return Expected<std::string>::failure("invalid image for PNG encoding");
  std::string out;
  detail::Io io;
  io.out = &out;
  // Frees the libpng structs on every return path. Declared after io and out, it is destroyed
  // before the state the callbacks point to.
  struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, &info); }
  } w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, detail::on_error, detail::on_warning);
  if (w.png) w.info = png_create_info_struct(w.png);
  if (!w.png || !w.info) return Expected<std::string>::failure("out of memory");
  std::vector<png_bytep> rows(image.height);
  std::size_t stride = std::size_t(image.width) * image.channels;
  // The libpng signature takes non-const rows, though writing only reads them.
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.pixels.data() + stride * y);
  png_set_write_fn(w.png, &io, detail::on_write, detail::on_flush);
  // On failure the partly written output is dropped with this frame.
  if (!detail::write_all(w.png, w.info, &image, rows.data())) return Expected<std::string>::failure(io.error);
  return out;
}

}  // namespace veskora::image
