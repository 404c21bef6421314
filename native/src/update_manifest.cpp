/*
 * Turns an update manifest into a checked Release and puts version numbers in order.
 * parse_manifest reads the JSON, passes its fields through parse_version and valid_rfc3339, and
 * takes the entry for one platform; the first failed check ends it with a message. A Release it
 * returns has a version that parses and a non-empty url and signature, though the signature is
 * still plain text at this point. parse_version and compare do not depend on JSON, so a version
 * from elsewhere is ordered by the same rules.
 */
#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>

#include "veskora/update.h"

namespace veskora::update {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<uint64_t> numeric(std::string_view s) {
  // No leading zeros, as semantic versions require.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars reports a value beyond uint64_t through ec, so 18446744073709551616 yields no value
  // instead of wrapping round.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Checks a dot-separated list such as rc.1, where empty identifiers fail. numeric_rule is set for
// prereleases and not for build metadata: with it, 01 is refused, while 0 and 01a pass.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

int compare_prerelease(std::string_view a, std::string_view b) {
  // A version without a prerelease outranks one with.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  while (true) {
    std::size_t da = a.find('.'), db = b.find('.');
    std::string_view ia = a.substr(0, da), ib = b.substr(0, db);
    bool na = all_digits(ia), nb = all_digits(ib);
    int c = 0;
    // Numbers are compared without being converted, so their length has no limit. This relies on
    // parse_version having refused leading zeros: 9 is below 10 because it is shorter, and 10 is
    // below 11 by its characters.
    if (na && nb) c = ia.size() != ib.size() ? (ia.size() < ib.size() ? -1 : 1) : ia.compare(ib);
    else if (na != nb) c = na ? -1 : 1;
    else c = ia.compare(ib);
    if (c != 0) return c < 0 ? -1 : 1;
    bool ea = da == std::string_view::npos, eb = db == std::string_view::npos;
    // The identifiers so far were equal, so the list that ends first ranks lower: alpha comes
    // before alpha.1.
    if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

bool digits_at(std::string_view s, std::size_t at, std::size_t n) {
  return at + n <= s.size() && all_digits(s.substr(at, n));
}

// Nothing is checked here; both characters must have passed digits_at first.
int two(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);  // "v1.2.3" is common in feeds
  // Build metadata is cut off before the search for a hyphen because it may contain one. In
  // 1.0.0+a-b the hyphen would otherwise start a prerelease. The metadata is checked and then
  // dropped, so it plays no part in compare.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1), false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  Version v;
  // The first hyphen starts the prerelease and later ones belong to it, so 1.0.0-rc-1 gives rc-1.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.prerelease = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.prerelease, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::size_t d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  std::size_t d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  auto ma = numeric(text.substr(0, d1));
  auto mi = numeric(text.substr(d1 + 1, d2 - d1 - 1));
  auto pa = numeric(text.substr(d2 + 1));
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  return compare_prerelease(a.prerelease, b.prerelease);
}

// The shortest accepted form ends in Z without a fraction and has 20 characters, so the length
// test makes offsets 0 to 19 readable for the fixed-position checks.
bool valid_rfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)
  if (s.size() < 20) return false;
  if (!digits_at(s, 0, 4) || s[4] != '-' || !digits_at(s, 5, 2) || s[7] != '-' || !digits_at(s, 8, 2)) return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  if (!digits_at(s, 11, 2) || s[13] != ':' || !digits_at(s, 14, 2) || s[16] != ':' || !digits_at(s, 17, 2))
    return false;
  int year = std::stoi(std::string(s.substr(0, 4)));
  int month = two(s, 5), day = two(s, 8), hour = two(s, 11), minute = two(s, 14), second = two(s, 17);
  // February is listed with 29 days, and the leap test below takes the last one away in common
  // years. 1900 divides by 100 but not by 400, so day 29 fails there.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  // Second 60 is allowed for leap seconds, whatever the hour and minute.
  if (hour > 23 || minute > 59 || second > 60) return false;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  if (at >= s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  // The offset is six characters, sign included, and must end the string.
  if (at + 6 != s.size() || !digits_at(s, at + 1, 2) || s[at + 3] != ':' || !digits_at(s, at + 4, 2)) return false;
  return two(s, at + 1) <= 23 && two(s, at + 4) <= 59;
}

Expected<Release> parse_manifest(std::string_view body, std::string_view target) {
  using E = Expected<Release>;
  // The last argument turns exceptions off, so a syntax error comes back as a discarded value
  // instead of a throw.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return E::failure("the update manifest is not a JSON object");

  Release r;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return E::failure("the update manifest has no `version`");
  r.version = version->get<std::string>();
  if (!parse_version(r.version))
    return E::failure("the update manifest's `version` is not a semantic version: " + r.version);

  // Null counts as absent, but a value of another type fails the whole manifest.
  if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) return E::failure("the update manifest's `notes` is not a string");
    r.notes = notes->get<std::string>();
  }
  if (auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
    if (!date->is_string() || !valid_rfc3339(date->get_ref<const std::string&>()))
      return E::failure("the update manifest's `pub_date` is not an RFC 3339 date-time");
    r.pub_date = date->get<std::string>();
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return E::failure("the update manifest has no `platforms`");
  // Only the entry for target is examined, so a malformed entry for another platform does no harm
  // here.
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object())
    return E::failure("the platform `" + std::string(target) + "` was not found in the update manifest");
  auto url = entry->find("url");
  if (url == entry->end() || !url->is_string() || url->get_ref<const std::string&>().empty())
    return E::failure("the `url` field was not set for `" + std::string(target) + "` in the update manifest");
  auto signature = entry->find("signature");
  if (signature == entry->end() || !signature->is_string() || signature->get_ref<const std::string&>().empty())
    return E::failure("the `signature` field was not set for `" + std::string(target) + "` in the update manifest");
  r.url = url->get<std::string>();
  r.signature = signature->get<std::string>();
  return r;
}

}  // namespace veskora::update
