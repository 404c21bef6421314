#pragma once
// The app's own origin: the pages the host serves, the only ones it answers.
// Free of everything else so that the web-process extension shares it.

#include <string_view>

namespace veskora::bridge {

inline constexpr std::string_view kScheme = "veskora";
inline constexpr std::string_view kOrigin = "veskora://app";

// True for the app's own pages.
inline bool is_app_uri(std::string_view uri) {
  return uri == kOrigin || (uri.starts_with(kOrigin) && uri.substr(kOrigin.size()).starts_with('/'));
}

}  // namespace veskora::bridge
