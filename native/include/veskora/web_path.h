#pragma once
// How a request path maps to a file of the UI web build. The desktop host's
// embedded files and the server's web folder both answer through these rules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskora::web {

// The page answered, with status 404, for anything that is not found.
inline constexpr std::string_view kNotFoundPage = "/404.html";

// Decodes %XX escapes (and '+' as a space when plus_is_space, for form
// fields); false on a malformed escape.
bool percent_decode(std::string_view in, std::string& out, bool plus_is_space);

// The request path as a file path of the build: query and fragment dropped,
// percent-decoded, repeated slashes collapsed, a trailing slash kept ("/"
// for the root). Nullopt for a path that must not be looked up at all: one
// not starting with "/", a bad escape, an encoded "/" "\\" "%" or NUL, a
// backslash or NUL, a "." or ".." segment, or a dot-file ("/.git/config").
std::optional<std::string> normalise_path(std::string_view raw);

// The files to try for a normalised path, in order: a directory path names
// its index.html; a last segment without extension names its page
// ("/capture" → "/capture.html"), then its folder's index.html, then the
// bare file; anything else names just itself.
std::vector<std::string> page_candidates(std::string_view normalised);

// Content-Type by extension (case-insensitive); application/octet-stream
// when unknown.
std::string_view mime_type(std::string_view path);

}  // namespace veskora::web
