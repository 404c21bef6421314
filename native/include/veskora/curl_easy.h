#pragma once
// One libcurl easy handle set up the way every transfer of ours starts: http
// and https only (redirects too), no signals, both time limits, our user agent
// and request headers, curl's error text in error_buffer. libcurl's global
// state is set up once per process before the first handle. Callers add
// their own body and header callbacks.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "veskora/expected.h"

namespace veskora::curl {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct Setup {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  long connect_timeout_ms = 0;
  long total_timeout_ms = 0;
  bool follow_redirects = false;  // otherwise a redirect is the answer
  long max_redirects = 0;
  bool decode_content = false;   // ask for every encoding curl can decode
  bool bypass_proxy = false;     // never through a proxy from the environment
  curl_off_t max_file_size = 0;  // 0: no limit announced to curl
};

// The handle with its header list (which must outlive the transfer); the
// error names the option curl refused.
struct Handle {
  Easy easy;
  HeaderList headers;
  char error_buffer[CURL_ERROR_SIZE] = "";
};
Expected<std::unique_ptr<Handle>> make_handle(const Setup& setup);

// curl's text for a result code, with the error buffer's detail when it has one.
std::string error_text(CURLcode rc, const char* error_buffer);

}  // namespace veskora::curl
