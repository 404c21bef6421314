// ocr_image on prepared crops and screenshots, first call (engine start) and
// warm calls, against the tesseract command line on the same prepared image.
// Usage: ocr_bench WARM_RUNS IMAGE...   Prints one line per image.
#include <cstdio>
#include <fstream>

#include "bench_util.h"
#include "veskora/base64.h"
#include "veskora/image.h"
#include "veskora/ocr.h"

using namespace veskora;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ocr_bench WARM_RUNS IMAGE...\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string bytes = bench::read_file(argv[i]);
    std::string argument = "data:image/png;base64," + base64::encode(bytes);

    // The engine sees exactly this image; the command line gets it as a file.
    auto prepared = image::prepare_for_ocr(bytes, ocr::kEngineLimit);
    if (!prepared) {
      std::fprintf(stderr, "%s: %s\n", argv[i], prepared.error().c_str());
      return 1;
    }
    std::string prepared_path = std::string(argv[i]) + ".prepared.png";
    std::ofstream(prepared_path, std::ios::binary) << *prepared;
    auto header = image::read_header(*prepared);

    ocr::EnginePool pool;
    double start = bench::now_ms();
    auto first = ocr::ocr_image(argument, pool);
    double first_ms = bench::now_ms() - start;
    if (!first) {
      std::fprintf(stderr, "%s: %s\n", argv[i], first.error().c_str());
      return 1;
    }
    // Interleaved so all three see the same load. The third is the command
    // line with its OpenMP team held to one thread, its fastest form here.
    std::vector<double> warm, cli, cli_one;
    for (int r = 0; r < runs; ++r) {
      start = bench::now_ms();
      auto text = ocr::ocr_image(argument, pool);
      warm.push_back(bench::now_ms() - start);
      if (!text || *text != *first) status = 1;  // warm engines must read the same text
      auto child = bench::run_child({"tesseract", prepared_path, "-", "-l", "chi_sim+eng"});
      if (child.status != 0) status = 1;
      cli.push_back(child.ms);
      cli_one.push_back(
          bench::run_child({"env", "OMP_THREAD_LIMIT=1", "tesseract", prepared_path, "-", "-l", "chi_sim+eng"}).ms);
    }
    double warm_ms = bench::median(warm), cli_ms = bench::median(cli), cli_one_ms = bench::median(cli_one);
    std::printf(
        "%s %ux%u first_ms=%.0f warm_ms=%.0f cli_ms=%.0f cli_1thread_ms=%.0f first_ratio=%.2f "
        "warm_ratio=%.2f warm_ratio_vs_1thread=%.2f chars=%zu\n",
        argv[i], header->width, header->height, first_ms, warm_ms, cli_ms, cli_one_ms, first_ms / cli_ms,
        warm_ms / cli_ms, warm_ms / cli_one_ms, first->size());
  }
  return status;
}
