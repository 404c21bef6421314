// Manifest and package downloads, and the check and install sequences.
#include <curl/curl.h>

#include <memory>

#include "veskora/update.h"

namespace veskora::update {
namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Body {
  std::string data;
  uint64_t limit = 0;
  bool over = false;
};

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
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return E::failure("cannot start an HTTP client");
  std::string u(url);
  Body body;
  body.limit = limit;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept));
  curl_easy_setopt(curl.get(), CURLOPT_URL, u.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "veskora-updater");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (limit < static_cast<uint64_t>(INT64_MAX))
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  CURLcode rc = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (body.over || rc == CURLE_FILESIZE_EXCEEDED)
    return E::failure("the download is larger than the limit of " + std::to_string(limit) + " bytes");
  if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && (status < 200 || status > 299)))
    return E::failure(status_prefix + std::to_string(status));
  if (rc != CURLE_OK) return E::failure(std::string("error sending request: ") + curl_easy_strerror(rc));
  return std::move(body.data);
}

}  // namespace

Expected<std::string> fetch_manifest(std::string_view base_url, const NetOptions& options) {
  std::string url(base_url);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/updates/latest.json";
  // A manifest is a few hundred bytes; a megabyte is already generous.
  return get(url, options, 1024 * 1024, "Accept: application/json", "Could not fetch a valid release JSON from the remote: status ");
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
  if (compare(*parse_version(release->version), *current) <= 0) return std::optional<Release>();
  return std::optional<Release>(std::move(release.value()));
}

Expected<bool> install(const Settings& settings, const Release& release) {
  using E = Expected<bool>;
  auto key = parse_public_key_base64(settings.public_key);
  if (!key) return E::failure(key.error());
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
    if (compare(*signed_version, *current) < 0)
      return E::failure("the package is version " + *named + ", older than the running " + settings.current_version);
  }

  auto executable = extract_member(*package, "veskora", settings.net.max_bytes);
  if (!executable) return E::failure(executable.error());
  if (executable->empty()) return E::failure("the package's `veskora` is empty");
  if (settings.abandoned && settings.abandoned()) return E::failure("the update was abandoned: the application closed");
  return replace_file_atomically(settings.executable, *executable);
}

}  // namespace veskora::update
