/*
 * Gives the benchmarks a millisecond clock, a median, a whole-file reader and two ways to run a
 * child program. Both runners find the program through PATH, pass on the current environment and
 * block until the child ends. One measures the child and discards its output, the other keeps its
 * standard output.
 */
#pragma once
// Timing and process helpers shared by the benchmark programs.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace veskora::bench {

inline double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // An even count averages the middle pair: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct ChildRun {
  // Stays -1 when the program can't be started, and is also -1 when a signal ended it.
  int status = -1;
  double ms = 0;
  long max_rss_kib = 0;
};

// Runs a program with its output discarded; wall time and peak memory.
inline ChildRun run_child(std::vector<std::string> args) {
  std::vector<char*> argv;
  // These pointers reach into args, so args must stay unchanged until the spawn; it must also hold
  // at least the program name.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /*O_WRONLY*/, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  ChildRun r;
  double start = now_ms();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    rusage usage{};
    int status = 0;
    // wait4 reports the usage of this one child, where getrusage would mix in earlier children.
    wait4(pid, &status, 0, &usage);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.max_rss_kib = usage.ru_maxrss;
  }
  r.ms = now_ms() - start;
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

// Runs a program and answers what it wrote to standard output.
inline std::string capture_child(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  std::string out;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    // The parent must drop its own write end first, or read would never see end of file.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    // Reaped only after the pipe is drained; waiting first would hang once a child filled the
    // pipe.
    waitpid(pid, nullptr, 0);
  } else {
    close(fds[1]);
  }
  close(fds[0]);
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace veskora::bench
