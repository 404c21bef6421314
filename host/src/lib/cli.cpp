/*
 * Runs the one-shot terminal modes, or returns nullopt so that the caller goes on to the desktop
 * shell. A Runner builds the full command table with its own state, a shell without windows and
 * one worker, and turns the asynchronous dispatch into a blocking call. Results go to out and
 * errors to err. The exit code is 0 for success, 1 for a failed command or file and 2 for wrong
 * usage.
 */
#include "cli.h"

#include <fstream>
#include <future>
#include <sstream>
#include <string_view>

#include "commands.h"
#include "identity.h"
#include "shell.h"
#include "state.h"
#include "veskora/base64.h"
#include "worker_pool.h"

namespace veskora {
namespace {

// Stands in for the windowing shell: commands that run here never open or
// touch a window, and replies are taken on the worker that produced them.
class HeadlessShell final : public Shell {
 public:
  void emit(const std::string&, const std::string&, const nlohmann::json&) override {}
  // Runs fn at once on the calling thread. There is no UI loop here to pick up queued work, and
  // Runner::call would wait forever for a reply left in a queue.
  void post_to_ui(std::function<void()> fn) override { fn(); }
  void run_on_ui(const std::function<void()>& fn) override { fn(); }
  bool window_exists(const std::string&) override { return false; }
  void show_window(const std::string&, bool) override {}
  void hide_window(const std::string&) override {}
  void destroy_window(const std::string&) override {}
  std::optional<std::string> create_window(const WindowSpec&) override { return "no windows on the command line"; }
};

class Runner {
 public:
  Runner() { register_commands(table_); }

  // Through the same table, argument checks and worker as a bridge call.
  Outcome call(std::string_view name, const nlohmann::json& args) {
    // The callback may refer to this local because get() below blocks until the value is set. It
    // has to run exactly once: a second set_value throws, and no call at all leaves get() waiting.
    std::promise<Outcome> done;
    auto result = done.get_future();
    table_.dispatch(name, args, ctx_, workers_, [&done](Outcome o) { done.set_value(std::move(o)); });
    return result.get();
  }

 private:
  HeadlessShell shell_;
  CaptureState capture_;
  UpdateState update_;
  // Built from the three members above, so it must stay declared after them: members are
  // initialised in declaration order.
  CommandContext ctx_{shell_, capture_, update_};
  CommandTable table_;
  // Declared last, so the pool is destroyed first, while the table, context and state its jobs use
  // still exist.
  WorkerPool workers_{1};
};

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

int ocr(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (argc < 3) {
    err << "usage: veskora ocr FILE…\n";
    return 2;
  }
  Runner runner;
  int status = 0;
  // Counts the files asked for, not those that succeed: with two arguments, a result gets its "==>
  // name <==" header even if the other file fails. Output for a single file stays bare text.
  bool several = argc > 3;
  for (int i = 2; i < argc; ++i) {
    auto bytes = read_file(argv[i]);
    if (!bytes) {
      err << "veskora ocr: " << argv[i] << ": 无法读取文件\n";
      // A failed file does not stop the loop; the remaining ones are still processed and the final
      // status stays 1.
      status = 1;
      continue;
    }
    Outcome outcome = runner.call("ocr_image", {{"image", base64::encode(*bytes)}});
    if (!outcome.ok) {
      err << "veskora ocr: " << argv[i] << ": " << outcome.error << "\n";
      status = 1;
      continue;
    }
    if (several) out << (i > 2 ? "\n" : "") << "==> " << argv[i] << " <==\n";
    out << outcome.value.get<std::string>() << "\n";
  }
  out.flush();
  return status;
}

int collect(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (argc != 3) {
    err << "usage: veskora collect URL\n";
    return 2;
  }
  Runner runner;
  Outcome outcome = runner.call("collect_url", {{"url", argv[2]}});
  if (!outcome.ok) {
    err << "veskora collect: " << outcome.error << "\n";
    return 1;
  }
  out << outcome.value.dump(2) << "\n";
  out.flush();
  return 0;
}

}  // namespace

std::optional<int> run_command_line(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // Only the first argument selects a mode. No argument, or one not listed below such as
  // "--dev-ui", leads to the desktop shell.
  if (argc < 2) return std::nullopt;
  std::string_view mode = argv[1];
  if (mode == "--version") {
    out << "veskora " << identity::kVersion << "\n";
    return 0;
  }
  if (mode == "--help") {
    out << "Usage: veskora [--dev-ui DIR]   open the desktop app\n"
           "       veskora ocr FILE…        print the recognised text of each image\n"
           "       veskora collect URL      print the fetched web page as JSON\n"
           "       veskora --version        print the version\n";
    return 0;
  }
  if (mode == "ocr") return ocr(argc, argv, out, err);
  if (mode == "collect") return collect(argc, argv, out, err);
  return std::nullopt;
}

}  // namespace veskora
