// JPEG through libjpeg. Like libpng it reports errors by longjmp, so each
// call that may fail runs in a small frame without C++ objects.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>

#include "image_codecs.h"

namespace veskora::image::detail {
namespace {

// libjpeg hands callbacks a pointer to pub, and on_error_exit casts it back to the whole struct,
// so pub must stay the first member.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // A plain array, so the text can be written just before a longjmp; it lives in the Decompressor
  // and survives the abandoned frame.
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would exit the process. It must not return, since
// libjpeg does not expect to continue after an error.
void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
// Drops warnings and traces, so they neither reach stderr nor stop a decode.
void on_message(j_common_ptr, int) {}

class Decompressor {
 public:
  explicit Decompressor(std::string_view bytes) {
    cinfo_.err = jpeg_std_error(&err_.pub);
    err_.pub.error_exit = on_error_exit;
    err_.pub.emit_message = on_message;
    err_.message[0] = 0;
    bytes_ = bytes;
  }
  ~Decompressor() {
    // created_ is set only once jpeg_create_decompress has returned, so a failed creation is not
    // destroyed here.
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  // cinfo_.err points into this same object, so a copy would report its errors to the original.
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  j_decompress_ptr cinfo() { return &cinfo_; }
  ErrorManager& err() { return err_; }
  std::string_view bytes() const { return bytes_; }
  bool created_ = false;

 private:
  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  std::string_view bytes_;
};

bool read_header_raw(Decompressor* d) {
  // A jump buffer is dead once its frame returns, so read_pixels arms it again for itself.
  if (setjmp(d->err().jump)) return false;
  jpeg_create_decompress(d->cinfo());
  d->created_ = true;
  // libjpeg reads straight from this memory without copying it, so the caller's bytes must outlive
  // the Decompressor.
  jpeg_mem_src(d->cinfo(), reinterpret_cast<const unsigned char*>(d->bytes().data()),
               static_cast<unsigned long>(d->bytes().size()));
  if (jpeg_read_header(d->cinfo(), TRUE) != JPEG_HEADER_OK) {
    std::snprintf(d->err().message, sizeof d->err().message, "JPEG holds no image");
    return false;
  }
  return true;
}

bool read_pixels(Decompressor* d, unsigned char* out, std::size_t stride) {
  if (setjmp(d->err().jump)) return false;
  j_decompress_ptr cinfo = d->cinfo();
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    // libjpeg advances output_scanline after each read. With a stride of 1920, row 2 starts at
    // byte 3840.
    JSAMPROW row = out + stride * cinfo->output_scanline;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool is_grey(j_decompress_ptr cinfo) { return cinfo->jpeg_color_space == JCS_GRAYSCALE; }
bool is_cmyk(j_decompress_ptr cinfo) {
  return cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
}

// Leaves the decompressor just past the header, which is where jpeg_decode picks up; call it once
// per Decompressor.
Expected<Header> header_of(Decompressor& d) {
  if (!read_header_raw(&d)) return Expected<Header>::failure(d.err().message);
  j_decompress_ptr cinfo = d.cinfo();
  // CMYK is decoded as four samples before it is turned into RGB.
  return Header{Format::Jpeg, cinfo->image_width, cinfo->image_height, is_grey(cinfo) ? 1u : is_cmyk(cinfo) ? 4u : 3u};
}

}  // namespace

Expected<Header> jpeg_header(std::string_view bytes) {
  // Keeps the cast to unsigned long in read_header_raw lossless even where that type has 32 bits.
  if (bytes.size() > 0xFFFFFFFFul) return Expected<Header>::failure("JPEG data too large");
  Decompressor d(bytes);
  return header_of(d);
}

Expected<Image> jpeg_decode(std::string_view bytes) {
  if (bytes.size() > 0xFFFFFFFFul) return Expected<Image>::failure("JPEG data too large");
  Decompressor d(bytes);
  auto header = header_of(d);
  if (!header) return Expected<Image>::failure(header.error());
  // Refuses before the pixel buffer is allocated, since a tiny file can declare huge dimensions.
  if (auto refusal = over_budget(*header)) return Expected<Image>::failure(*refusal);
  j_decompress_ptr cinfo = d.cinfo();
  bool cmyk = is_cmyk(cinfo);
  uint32_t out_channels = is_grey(cinfo) ? 1 : cmyk ? 4 : 3;
  // Must fall between reading the header, which sets a default, and jpeg_start_decompress, which
  // fixes the conversion. YCCK is converted to CMYK by libjpeg.
  cinfo->out_color_space = is_grey(cinfo) ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;

  Image image;
  image.width = header->width;
  image.height = header->height;
  image.channels = out_channels;
  std::size_t stride = std::size_t(image.width) * out_channels;
  image.pixels.resize(stride * image.height);
  if (!read_pixels(&d, image.pixels.data(), stride)) return Expected<Image>::failure(d.err().message);
  if (cmyk) {
    // Adobe writes CMYK inverted, which is what nearly every CMYK JPEG is.
    Image rgb;
    rgb.width = image.width;
    rgb.height = image.height;
    rgb.channels = 3;
    rgb.pixels.resize(std::size_t(image.width) * image.height * 3);
    for (std::size_t i = 0, n = std::size_t(image.width) * image.height; i < n; ++i) {
      // With inverted samples 255 means no ink, so each colour is scaled by k: a sample of 200
      // with k 128 gives 200 * 128 / 255 = 100, and k 0 gives black.
      unsigned k = image.pixels[i * 4 + 3];
      for (int c = 0; c < 3; ++c) rgb.pixels[i * 3 + c] = static_cast<uint8_t>(image.pixels[i * 4 + c] * k / 255);
    }
    return rgb;
  }
  return image;
}

}  // namespace veskora::image::detail
