/*
 * Builds libcurl handles for GET requests over http or https from a Setup, and words libcurl's
 * errors. A handle comes back fully configured or not at all, and the caller owns it together with
 * the header list and error buffer that the transfer refers to. Response callbacks are left for
 * the caller to set.
 */
#include "veskora/curl_easy.h"

#include <mutex>

namespace veskora::curl {

// A null or empty buffer is fine: the general text for the code then stands alone.
std::string error_text(CURLcode rc, const char* error_buffer) {
  std::string text = curl_easy_strerror(rc);
  if (error_buffer && *error_buffer) text += ": " + std::string(error_buffer);
  return text;
}

Expected<std::unique_ptr<Handle>> make_handle(const Setup& setup) {
  using Result = Expected<std::unique_ptr<Handle>>;
  // Not thread-safe in older libcurl, and costly: once, before any handle.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  auto h = std::make_unique<Handle>();
  h->easy.reset(curl_easy_init());
  if (!h->easy) return Result::failure("curl_easy_init failed");
  for (const auto& line : setup.headers) {
    // A failed append returns null and leaves the old list alone, so the handle keeps owning it
    // until the new head is known. After success the old pointer is released, not freed, because
    // its nodes are part of the grown list.
    curl_slist* grown = curl_slist_append(h->headers.get(), line.c_str());
    if (!grown) return Result::failure("out of memory");
    (void)h->headers.release();
    h->headers.reset(grown);
  }

  CURL* c = h->easy.get();
  CURLcode rc = CURLE_OK;
  // The first failure skips the options after it, so rc names the real cause. Values pass through
  // a variadic call and must have the exact type libcurl reads, hence 1L and not 1.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_ERRORBUFFER, h->error_buffer);
  set(CURLOPT_URL, setup.url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, setup.follow_redirects ? 1L : 0L);
  if (setup.follow_redirects) set(CURLOPT_MAXREDIRS, setup.max_redirects);
  set(CURLOPT_CONNECTTIMEOUT_MS, setup.connect_timeout_ms);
  set(CURLOPT_TIMEOUT_MS, setup.total_timeout_ms);
  set(CURLOPT_USERAGENT, setup.user_agent.c_str());
  // libcurl keeps this pointer without copying the list, so the list has to stay alive for the
  // transfer.
  if (h->headers) set(CURLOPT_HTTPHEADER, h->headers.get());
  // The limits apply to the decoded bytes.
  if (setup.decode_content) set(CURLOPT_ACCEPT_ENCODING, "");
  if (setup.bypass_proxy) set(CURLOPT_PROXY, "");
  if (setup.max_file_size > 0) set(CURLOPT_MAXFILESIZE_LARGE, setup.max_file_size);
  if (rc != CURLE_OK) return Result::failure(error_text(rc, h->error_buffer));
  return Result(std::move(h));
}

}  // namespace veskora::curl
