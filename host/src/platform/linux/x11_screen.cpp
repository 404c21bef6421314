/*
 * Reports where the pointer is, which monitors exist and what pixels a monitor shows, all through
 * the display's root window. The display name is the one thing kept between calls; a connection
 * lives in a unique_ptr that closes it on each way out. Rectangles from monitors() are in root
 * window coordinates, which grab() expects back. Grabbed pixels leave as 8-bit RGBA whatever
 * layout the server uses, and failures travel as Expected errors.
 */
#include "platform/linux/x11_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace veskora::platform::linux_shell {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

// Position of the lowest set bit and the width of a channel mask.
void mask_shift(unsigned long mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  // A zero mask has no set bit to end the first loop, so it must leave here. For a 5-6-5 red mask
  // of 0xf800, the first loop shifts 11 times and the second counts 5 bits.
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++bits;
  }
}

// Scales one channel to 0..255. Wide channels drop low bits: 10-bit 1023 >> 2 is 255. Narrow ones
// are stretched so that full stays full: 5-bit 31 gives 31 * 255 / 31 = 255, and 16 gives 131.
// Without the early return, zero bits would divide by zero.
uint8_t channel(unsigned long pixel, int shift, int bits) {
  if (bits == 0) return 0;
  unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
  return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1ul << bits) - 1));
}

class X11Screen final : public Screen {
 public:
  explicit X11Screen(std::string name) : name_(std::move(name)) {}

  Expected<Point> pointer() override {
    DisplayPtr d = open();
    if (!d) return Expected<Point>::failure(cannot_open());
    Window root_ret, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d.get(), DefaultRootWindow(d.get()), &root_ret, &child, &rx, &ry, &wx, &wy, &mask))
      return Expected<Point>::failure("the pointer is on another screen of the display");
    return Point{rx, ry};
  }

  Expected<std::vector<Monitor>> monitors() override {
    using E = Expected<std::vector<Monitor>>;
    DisplayPtr d = open();
    if (!d) return E::failure(cannot_open());
    return list(d.get());
  }

  Expected<image::Image> grab(const Monitor& m) override {
    using E = Expected<image::Image>;
    DisplayPtr d = open();
    if (!d) return E::failure(cannot_open());
    Display* dpy = d.get();
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, root, &attrs)) return E::failure("cannot read the root window");
    // XGetImage outside the root window is a protocol error, which would end
    // the process; refuse it here instead.
    if (m.width == 0 || m.height == 0 || m.x < 0 || m.y < 0 || int64_t{m.x} + m.width > attrs.width ||
        int64_t{m.y} + m.height > attrs.height)
      return E::failure("the monitor lies outside the root window");
    std::unique_ptr<XImage, ImageDestroyer> img(XGetImage(dpy, root, m.x, m.y, m.width, m.height, AllPlanes, ZPixmap));
    if (!img) return E::failure("XGetImage failed");

    image::Image out;
    out.width = m.width;
    out.height = m.height;
    out.channels = 4;
    out.pixels.resize(std::size_t(m.width) * m.height * 4);
    uint8_t* o = out.pixels.data();
    // With this layout a pixel 0x00112233 lies in memory as 33 22 11 00, so bytes can be picked by
    // position and come out as 11 22 33 ff. Any other layout goes through XGetPixel and the masks.
    bool bgrx = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xff0000 &&
                img->green_mask == 0xff00 && img->blue_mask == 0xff;
    if (bgrx) {
      // The common case: BGRA in memory. X has no alpha for the root window;
      // the fourth byte is padding, so every pixel is opaque.
      for (uint32_t y = 0; y < m.height; ++y) {
        // Rows can be padded, so the step between them is bytes_per_line, not width * 4.
        const uint8_t* row = reinterpret_cast<const uint8_t*>(img->data) + std::size_t(y) * img->bytes_per_line;
        for (uint32_t x = 0; x < m.width; ++x, o += 4) {
          o[0] = row[x * 4 + 2];
          o[1] = row[x * 4 + 1];
          o[2] = row[x * 4 + 0];
          o[3] = 255;
        }
      }
    } else {
      int rs, rb, gs, gb, bs, bb;
      mask_shift(img->red_mask, rs, rb);
      mask_shift(img->green_mask, gs, gb);
      mask_shift(img->blue_mask, bs, bb);
      for (uint32_t y = 0; y < m.height; ++y)
        for (uint32_t x = 0; x < m.width; ++x, o += 4) {
          unsigned long p = XGetPixel(img.get(), static_cast<int>(x), static_cast<int>(y));
          o[0] = channel(p, rs, rb);
          o[1] = channel(p, gs, gb);
          o[2] = channel(p, bs, bb);
          o[3] = 255;
        }
    }
    return out;
  }

 private:
  DisplayPtr open() { return DisplayPtr(XOpenDisplay(name_.empty() ? nullptr : name_.c_str())); }
  std::string cannot_open() const {
    return "cannot open the X display " + (name_.empty() ? std::string("$DISPLAY") : name_);
  }

  // Borrows the caller's connection. Both extensions feed the same list, and the root window is
  // used only if it is still empty after them.
  static Expected<std::vector<Monitor>> list(Display* dpy) {
    Window root = DefaultRootWindow(dpy);
    std::vector<Monitor> out;
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(dpy, &event_base, &error_base)) {
      int major = 0, minor = 0;
      XRRQueryVersion(dpy, &major, &minor);
      // The monitor request came with RandR 1.5, so older servers must not be sent it.
      if (major > 1 || (major == 1 && minor >= 5)) {
        int n = 0;
        XRRMonitorInfo* info = XRRGetMonitors(dpy, root, True, &n);
        // The list can come back null, hence the test in the loop condition. Entries without area
        // are dropped, as grab() would refuse them.
        for (int i = 0; info && i < n; ++i)
          if (info[i].width > 0 && info[i].height > 0)
            out.push_back(
                {info[i].x, info[i].y, static_cast<uint32_t>(info[i].width), static_cast<uint32_t>(info[i].height)});
        if (info) XRRFreeMonitors(info);
      }
    }
    // Under classic multi-screen Xinerama, RandR (where the server keeps it at
    // all) sees only the first screen; the Xinerama heads are then the truth.
    int dummy1 = 0, dummy2 = 0;
    if (XineramaQueryExtension(dpy, &dummy1, &dummy2) && XineramaIsActive(dpy)) {
      int n = 0;
      XineramaScreenInfo* info = XineramaQueryScreens(dpy, &n);
      // A tie keeps the RandR list: 2 against 2 changes nothing, while 1 against 2 heads replaces
      // it whole. A null result leaves the list as it was.
      if (info && static_cast<std::size_t>(n) > out.size()) {
        out.clear();
        for (int i = 0; i < n; ++i)
          out.push_back({info[i].x_org, info[i].y_org, static_cast<uint32_t>(info[i].width),
                         static_cast<uint32_t>(info[i].height)});
      }
      if (info) XFree(info);
    }
    if (out.empty()) {
      // A plain X server: the root window is the one monitor.
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(dpy, root, &attrs))
        return Expected<std::vector<Monitor>>::failure("cannot read the root window");
      out.push_back({0, 0, static_cast<uint32_t>(attrs.width), static_cast<uint32_t>(attrs.height)});
    }
    return out;
  }

  std::string name_;
};

}  // namespace

// Opens no connection, so a bad display name first shows as a failure of a later call.
std::unique_ptr<Screen> make_x11_screen(std::string display_name) {
  return std::make_unique<X11Screen>(std::move(display_name));
}

}  // namespace veskora::platform::linux_shell
