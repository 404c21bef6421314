#pragma once
// Small Unicode helpers over UTF-8 text.

#include <string>
#include <string_view>

namespace veskora::text {

// Removes spaces, tabs, carriage returns and line feeds from both ends: the
// blanks of header values, form fields and configuration lists.
std::string_view trim_ascii_space(std::string_view s);

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_unicode_space(std::string_view s);

// Decodes bytes as UTF-8, replacing every maximal invalid subpart with U+FFFD
// (the Unicode "substitution of maximal subparts" practice), so the result is
// always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

// The same, reusing the buffer when the bytes are already valid UTF-8, the
// common case for a web page.
std::string utf8_lossy(std::string&& bytes);

}  // namespace veskora::text
