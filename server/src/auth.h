#pragma once
// Account rules shared by the auth routes and the admin command.
#include <string>
#include <string_view>

namespace veskora::server {

// Lower-cases ASCII and trims blanks, as accounts are keyed.
std::string normalize_email(std::string_view email);
bool plausible_email(std::string_view email);

}  // namespace veskora::server
