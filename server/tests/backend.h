#pragma once
// Runs a test body against each storage back end: the same server binary
// on SQLite and on the test PostgreSQL.
#include <gtest/gtest.h>

#include <memory>

#include "support.h"

class BackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Storage flags for the back end under test; skips when PostgreSQL is absent.
  std::vector<std::string> storage_args() {
    std::vector<std::string> args = {"--data", dir.path + "/data"};
    if (GetParam() == "postgres") {
      if (pg_url.empty()) {
        std::string why;
        pg_url = vt::postgres_url(&why);
        if (pg_url.empty()) {
          skipped = "PostgreSQL unavailable: " + why;
          return {};
        }
      }
      args.push_back("--database");
      args.push_back(pg_url);
    }
    return args;
  }
  std::unique_ptr<vt::ServerProcess> start(const std::vector<std::string>& extra = {}) {
    auto args = storage_args();
    if (!skipped.empty()) return nullptr;
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<vt::ServerProcess>(args);
  }

  vt::TempDir dir;
  std::string pg_url;
  std::string skipped;
};

#define START_SERVER(var, ...)   \
  auto var = start(__VA_ARGS__); \
  if (!var) GTEST_SKIP() << skipped;

inline std::string backend_name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
