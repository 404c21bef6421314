#pragma once
// UTF-8 to UTF-16, as a page's strings hold text: the web process makes its
// strings from UTF-16 by copying, while its own UTF-8 decoding is several
// times slower than this on the text the collection holds.

#include <cstddef>

namespace veskora {

// Writes the UTF-16 of `size` bytes of UTF-8 to `out`, which has room for
// `size` units (never more are needed), and returns the units written. Each
// byte that does not start a well-formed sequence becomes U+FFFD: stored
// text is well-formed, and a damaged file still reads.
std::size_t utf8_to_utf16(const char* in, std::size_t size, char16_t* out);

}  // namespace veskora
