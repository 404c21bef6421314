// The command-line modes, in-process and as the real program without a display.
#include "cli.h"
#include "identity.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/http_server.h"
#include "support/render.h"

// POSIX leaves this declaration to the program. It must stay outside the unnamed namespace to
// refer to the C library's variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  // Empty when the arguments are not a command-line mode, or when a spawned program did not exit
  // normally.
  std::optional<int> code;
  std::string out, err;
};

// Takes the arguments by value because argv needs writable characters. As in main, the array ends
// with a null pointer that the count leaves out.
Result run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  Result r;
  r.code = veskora::run_command_line(static_cast<int>(args.size()), argv.data(), out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

struct TempFile {
  fs::path path;
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's files.
  TempFile(const std::string& name, const std::string& bytes)
      : path(fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anyone opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~TempFile() { fs::remove(path); }
};

TEST(CommandLine, LeavesOtherArgumentsToTheDesktopShell) {
  for (auto args :
       std::vector<std::vector<std::string>>{{"veskora"}, {"veskora", "--automation"}, {"veskora", "--dev-ui=x"}})
    EXPECT_FALSE(run(args).code.has_value()) << args.back();
}

TEST(CommandLine, OcrPrintsTheTextOfEachImage) {
  TempFile first("first.png", veskora::testing::render({"Terminal text", 32}));
  TempFile second("second.jpg", veskora::testing::render({"今天学习新内容", 32, "black", "white", "jpg"}));
  Result one = run({"veskora", "ocr", first.path.string()});
  EXPECT_EQ(one.code, 0);
  // A single image prints its text alone; the "==>" headings appear only when several are given.
  EXPECT_EQ(one.out, "Terminal text\n");

  Result both = run({"veskora", "ocr", first.path.string(), "/nonexistent.png", second.path.string()});
  EXPECT_EQ(both.code, 1);  // one file failed; the others still print
  EXPECT_EQ(both.out, "==> " + first.path.string() + " <==\nTerminal text\n\n==> " + second.path.string() +
                          " <==\n今天学习新内容\n");
  // The unreadable file is reported here alone and leaves no heading in the standard output.
  EXPECT_EQ(both.err, "veskora ocr: /nonexistent.png: 无法读取文件\n");

  TempFile gif("x.gif", "GIF89a\x01\x00\x01\x00");
  Result bad = run({"veskora", "ocr", gif.path.string()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "veskora ocr: " + gif.path.string() + ": 图片解析失败: unsupported image format: GIF\n");

  // Code 2 marks a call without the needed argument, as opposed to 1 for an input that failed.
  EXPECT_EQ(run({"veskora", "ocr"}).code, 2);
}

TEST(CommandLine, CollectPrintsThePageAsJson) {
  veskora::testing::HttpServer server([](const veskora::testing::HttpRequest&, veskora::testing::HttpConnection& c) {
    // The announced length must match the body sent next: <p>hi</p> is 9 bytes.
    c.send_head(200, "OK", {"Content-Type: text/html"}, 9);
    c.send("<p>hi</p>");
  });
  Result ok = run({"veskora", "collect", server.url("/a")});
  EXPECT_EQ(ok.code, 0) << ok.err;
  auto page = nlohmann::json::parse(ok.out);
  EXPECT_EQ(page,
            (nlohmann::json{{"html", "<p>hi</p>"}, {"finalUrl", server.url("/a")}, {"contentType", "text/html"}}));

  Result bad = run({"veskora", "collect", "ftp://example.com/"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "veskora collect: 仅支持 http/https，收到: ftp\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(run({"veskora", "collect"}).code, 2);
}

// The installed program, with no display in its environment.
Result spawn_without_display(std::vector<std::string> args) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    // The equals sign is part of the prefix, so only these two variables are dropped and others
    // whose names merely begin alike are kept.
    if (!v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY=")) env_strings.emplace_back(v);
  }
  std::vector<char*> envp;
  // Pointers are collected only once the vector is complete, since growth moves the strings and
  // would leave earlier pointers dangling. The arguments below follow the same order.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // By convention the first argument is the program itself, so callers pass only what follows it.
  args.insert(args.begin(), VESKORA_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  fs::path out = fs::temp_directory_path() / (std::to_string(::getpid()) + "-out");
  fs::path err = fs::temp_directory_path() / (std::to_string(::getpid()) + "-err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to files and not pipes, so the child cannot block on a full pipe while the parent
  // sits in waitpid.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  Result r;
  int status = 0;
  // The order of the tests matters: pid is meaningful only after a successful spawn, and status
  // only after the wait. A child killed by a signal leaves the code empty, which fails any
  // comparison with a number.
  if (posix_spawn(&pid, VESKORA_BINARY, &actions, nullptr, argv.data(), envp.data()) == 0 &&
      waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.code = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    fs::remove(p);
    return s.str();
  };
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(CommandLine, TheProgramRunsItsModesWithoutADisplay) {
  TempFile image("headless.png", veskora::testing::render({"No display needed", 30}));
  Result ocr = spawn_without_display({"ocr", image.path.string()});
  EXPECT_EQ(ocr.code, 0) << ocr.err;
  EXPECT_EQ(ocr.out, "No display needed\n");

  // The scheme is refused up front, so this case needs no network.
  Result collect = spawn_without_display({"collect", "gopher://example.com/"});
  EXPECT_EQ(collect.code, 1);
  EXPECT_EQ(collect.err, "veskora collect: 仅支持 http/https，收到: gopher\n");

  Result version = spawn_without_display({"--version"});
  EXPECT_EQ(version.code, 0) << version.err;
  EXPECT_EQ(version.out, std::string("veskora ") + veskora::identity::kVersion + "\n");
}

}  // namespace
