// Manifest and package downloads, and the check and install sequences.
#include <memory>

#include "veskora/curl_easy.h"
#include "veskora/update.h"

namespace veskora::update {
namespace {

// Shared between get and on_body for one transfer. over lets get tell a stop at the size limit
// from other transfer errors.
struct Body {
  std::string data;
  uint64_t limit = 0;
  bool over = false;
};

// libcurl calls this for each piece of the body, and taking fewer bytes than it offered makes it
// stop with a write error. The size is tested before the append, so data never grows past limit.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* b = static_cast<Body*>(user);
  std::size_t n = size * count;
  if (b->data.size() + n > b->limit) {
    b->over = true;
    return 0;  // aborts the transfer
  }
  b->data.append(data, n);
  return n;
}

Expected<std::string> get(std::string_view url, const NetOptions& options, uint64_t limit, const char* accept,
                          const std::string& status_prefix) {
  using E = Expected<std::string>;
  Body body;
  body.limit = limit;
  // The limit goes both to the handle and to on_body. on_body counts the bytes that really arrive,
  // so it holds even if the server announces no size.
  auto handle = curl::make_handle(
      {.url = std::string(url),
       .headers = {accept},
       .user_agent = "veskora-updater",
       .connect_timeout_ms = options.connect_timeout_ms,
       .total_timeout_ms = options.total_timeout_ms,
       .follow_redirects = true,
       .max_redirects = 5,
       .max_file_size = limit < static_cast<uint64_t>(INT64_MAX) ? static_cast<curl_off_t>(limit) : 0});
  if (!handle) return E::failure("cannot start an HTTP client: " + handle.error());
  CURL* curl = (*handle)->easy.get();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  // body lives in this stack frame. That works because curl_easy_perform blocks until the transfer
  // is over.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // This test comes first because a stop by on_body appears in rc merely as a write error, which
  // would hide the real reason.
  if (body.over || rc == CURLE_FILESIZE_EXCEEDED)
    return E::failure("the download is larger than the limit of " + std::to_string(limit) + " bytes");
  // A bad status can show in two ways: as an HTTP error code in rc, or as a finished transfer with
  // a status outside 200 to 299.
  if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && (status < 200 || status > 299)))
    return E::failure(status_prefix + std::to_string(status));
  if (rc != CURLE_OK) return E::failure(std::string("error sending request: ") + curl_easy_strerror(rc));
  return std::move(body.data);
}

}  // namespace

Expected<std::string> fetch_manifest(std::string_view base_url, const NetOptions& options) {
  // Trailing slashes are removed so that a base address with or without them gives the same path.
  std::string url(base_url);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/updates/latest.json";
  // A manifest is a few hundred bytes; a megabyte is already generous.
  return get(url, options, 1024 * 1024, "Accept: application/json",
             "Could not fetch a valid release JSON from the remote: status ");
}

Expected<std::string> download(std::string_view url, const NetOptions& options) {
  return get(url, options, options.max_bytes, "Accept: application/octet-stream",
             "Download request failed with status: ");
}

Expected<std::optional<Release>> check(const Settings& settings) {
  using E = Expected<std::optional<Release>>;
  // A bad key is a build fault; say so before touching the network.
  auto key = parse_public_key_base64(settings.public_key);
  if (!key) return E::failure(key.error());
  auto current = parse_version(settings.current_version);
  if (!current) return E::failure("the running version is not a semantic version");
  auto body = fetch_manifest(settings.base_url, settings.net);
  if (!body) return E::failure(body.error());
  auto release = parse_manifest(*body);
  if (!release) return E::failure(release.error());
  // parse_manifest has already parsed this version, so the optional holds a value. An equal or
  // older release is a success with an empty optional, not a failure.
  if (compare(*parse_version(release->version), *current) <= 0) return std::optional<Release>();
  return std::optional<Release>(std::move(release.value()));
}

// The order matters: the package is held in memory and verified before it is unpacked, and the
// installed file is touched only by the last call. A failure in an earlier step leaves the
// executable as it was.
Expected<bool> install(const Settings& settings, const Release& release) {
  using E = Expected<bool>;
  auto key = parse_public_key_base64(settings.public_key);
  if (!key) return E::failure(key.error());
  // Key and signature are parsed before the download, so a malformed one costs no transfer.
  auto signature = parse_signature_base64(release.signature);
  if (!signature) return E::failure(signature.error());
  auto package = download(release.url, settings.net);
  if (!package) return E::failure(package.error());
  auto comment = verify(*key, *signature, *package);
  if (!comment) return E::failure(comment.error());

  // A signed older release must not come back under a newer manifest entry.
  if (auto named = comment_version(*comment)) {
    auto signed_version = parse_version(*named);
    auto current = parse_version(settings.current_version);
    if (!signed_version || !current) return E::failure("the signed version `" + *named + "` is not a semantic version");
    // An equal version passes, so the running release can be installed again, although check would
    // not offer it.
    if (compare(*signed_version, *current) < 0)
      return E::failure("the package is version " + *named + ", older than the running " + settings.current_version);
  }

  // max_bytes limits the whole unpacked archive, not just this member, because extract_member
  // hands it to gunzip.
  auto executable = extract_member(*package, "veskora", settings.net.max_bytes);
  if (!executable) return E::failure(executable.error());
  if (executable->empty()) return E::failure("the package's `veskora` is empty");
  // Asked after the slow steps and right before the one that writes to disk, so closing during the
  // download still prevents the replacement. An unset callback means the update goes on.
  if (settings.abandoned && settings.abandoned()) return E::failure("the update was abandoned: the application closed");
  return replace_file_atomically(settings.executable, *executable);
}

}  // namespace veskora::update
