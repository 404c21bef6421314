// collect_url of a 1 MiB local page against curl fetching the same page, and
// the peak memory of fetching a 200 MiB body (refused past 10 MiB, counted).
// Usage: fetch_bench RUNS            the comparison, one line of figures
//        fetch_bench --peak URL      one fetch; prints this process's peak RSS
#include <cstdio>
#include <cstring>

#include "bench_util.h"
#include "support/http_server.h"
#include "veskora/fetch.h"

using namespace veskora;

namespace {

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void serve(const testing::HttpRequest& r, testing::HttpConnection& c) {
  static const std::string page = [] {
    std::string p = "<!doctype html><html><head><meta charset=utf-8><title>bench</title></head><body>";
    while (p.size() < 1024 * 1024 - 64) p += "<p>知识卡片 spaced repetition review, line of text for the page.</p>\n";
    return p + "</body></html>";
  }();
  if (r.target == "/page") {
    c.send_head(200, "OK", {"Content-Type: text/html; charset=utf-8"}, page.size());
    c.send(page);
    return;
  }
  const uint64_t big = 200ull * 1024 * 1024;
  c.send_head(200, "OK", {"Content-Type: text/html"}, big);
  static const std::string block(256 * 1024, 'a');
  for (uint64_t sent = 0; sent < big; sent += block.size())
    if (!c.send(block)) return;
}

}  // namespace

int main(int argc, char** argv) {
  fetch::Options options{"https://veskora.app"};
  if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
    auto got = fetch::collect_url(argv[2], options);
    std::printf("%ld %s\n", peak_rss_kib(), got ? "ok" : got.error().c_str());
    return 0;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  testing::HttpServer server(serve);
  std::string url = server.url("/page");

  // Warm both the server and the page cache before timing.
  if (!fetch::collect_url(url, options)) return 1;
  bench::run_child({"curl", "-s", "-o", "/dev/null", url});

  // Interleaved, so the three see the same load on the machine. The second
  // of ours is the same call in a fresh process, as `veskora collect` runs it.
  std::vector<double> ours, curl, ours_process;
  for (int i = 0; i < runs; ++i) {
    double start = bench::now_ms();
    auto page = fetch::collect_url(url, options);
    ours.push_back(bench::now_ms() - start);
    if (!page || page->html.size() < 1024 * 1024 - 64) return 1;
    curl.push_back(bench::run_child({"curl", "-s", "--compressed", "-o", "/dev/null", url}).ms);
    ours_process.push_back(bench::run_child({argv[0], "--peak", url}).ms);
  }

  std::string big = server.url("/big");
  long our_peak = std::atol(bench::capture_child({argv[0], "--peak", big}).c_str());
  auto curl_big = bench::run_child({"curl", "-s", "-o", "/dev/null", big});

  double o = bench::median(ours), c = bench::median(curl), op = bench::median(ours_process);
  std::printf(
      "page_1MiB ours_ms=%.2f ours_process_ms=%.2f curl_ms=%.2f ratio=%.2f process_ratio=%.2f "
      "peak_200MiB_ours_MiB=%.1f peak_200MiB_curl_MiB=%.1f\n",
      o, op, c, o / c, op / c, our_peak / 1024.0, curl_big.max_rss_kib / 1024.0);
  return 0;
}
