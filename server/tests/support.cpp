/*
 * Runs the real server as a child process and gives the tests what they need around it: HTTP and
 * raw TCP clients, scratch directories, a scripted upstream and PostgreSQL schemas. A
 * ServerProcess starts the binary on a free port, learns that port from its output, and then takes
 * requests through http or raw_exchange. Upstream plays the remote site and counts the connections
 * it accepts. Children, threads and directories belong to objects whose destructors stop or remove
 * them, so the order of declaration in a test decides the order of shutdown.
 */
#include "support.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vt {

namespace {
// libcurl may call this many times for one body, so it appends. Returning anything but the full
// size would abort the transfer.
size_t collect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}
// Receives one header line per call. The status line has no colon and is skipped. Names are stored
// in lower case, so lookups must use lower case, and a repeated header keeps its last value.
size_t collect_header(char* p, size_t s, size_t n, void* u) {
  std::string line(p, s * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string k = line.substr(0, colon), v = line.substr(colon + 1);
    for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(u))[k] = v;
  }
  return s * n;
}
}  // namespace

// Performs one request on a fresh connection. Failures to connect and timeouts are not thrown: the
// status is simply left unset, which tests see as 0.
HttpResult http(const std::string& method, const std::string& url, const std::string& body,
                const std::vector<std::string>& headers) {
  static std::once_flag once;
  // Tests call this from several threads at once, so the global setup must run exactly once,
  // before the first handle.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResult r;
  CURL* c = curl_easy_init();
  curl_slist* list = nullptr;
  bool has_type = false;
  for (const auto& h : headers) {
    list = curl_slist_append(list, h.c_str());
    if (h.rfind("Content-Type:", 0) == 0) has_type = true;
  }
  if (!body.empty() && !has_type) list = curl_slist_append(list, "Content-Type: application/json");
  // An empty Expect header stops libcurl from announcing larger bodies and waiting for a 100
  // Continue.
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  // Without this libcurl would wait for the body that Content-Length promises and a HEAD answer
  // never sends.
  if (method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (!body.empty() || method == "POST" || method == "PUT") {
    // libcurl keeps only the pointer, so body must outlive the transfer. The explicit size lets it
    // contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for timeouts, which is not suitable with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy overrides any proxy set in the environment, so requests go straight to the
  // local server.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(c);
  return r;
}

// Sends the bytes as they are and collects the answer until the peer closes or the timeout ends. A
// connection kept alive therefore costs the full timeout.
std::string raw_exchange(int port, const std::string& bytes, int timeout_ms) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "";
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // Not treated as an error: a server may refuse and close before reading everything, and its
    // answer is still worth collecting.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string out;
  char buf[65536];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 100 ms, so the deadline is checked even when nothing arrives.
    if (::poll(&p, 1, 100) <= 0) continue;
    auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/veskora-test.XXXXXX";
  // Replaces the X characters in tmpl with a unique suffix, so the buffer must be writable.
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}
TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code is used because a destructor must not throw.
  std::filesystem::remove_all(path, ec);
}

// Returns only once the server has printed its address, so requests can be sent straight away. A
// server that exits or stays silent for 20 seconds raises an exception.
ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::string& log_path) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Port 0 lets the system choose a free port, so tests can run side by side.
  std::vector<std::string> full = {VESKORA_SERVER_BIN, "--listen", "127.0.0.1:0"};
  if (log_path.empty()) full.push_back("--quiet");
  full.insert(full.end(), args.begin(), args.end());
  pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    if (!log_path.empty()) {
      int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(log, 2);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  out_fd_ = fds[0];
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    auto at = text.find("\"addr\":\"127.0.0.1:");
    // The searched text is 18 characters long, so the port starts at offset 18. The closing quote
    // must be there too, or a read that ended early could turn 45123 into 45.
    if (at != std::string::npos && text.find('"', at + 18) != std::string::npos) {
      port = std::atoi(text.c_str() + at + 18);
      return;
    }
    pollfd p{out_fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    auto n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  // A constructor that throws gets no destructor call, so the child has to be stopped and reaped
  // here.
  signal(SIGKILL);
  wait_exit();
  throw std::runtime_error("server did not start: " + text);
}

ServerProcess::~ServerProcess() {
  if (!exited_) {
    signal(SIGTERM);
    wait_exit();
  }
  if (out_fd_ >= 0) ::close(out_fd_);
}

void ServerProcess::signal(int sig) {
  // Once the child is reaped, its pid may belong to another process.
  if (!exited_) ::kill(pid, sig);
}

// Reaps the child once and remembers the result, so later calls, including the destructor's,
// return the same status.
int ServerProcess::wait_exit() {
  if (exited_) return status_;
  // Drain stdout so a final log line never blocks the exit.
  char buf[4096];
  int st = 0;
  while (true) {
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    pollfd p{out_fd_, POLLIN, 0};
    // End of output means that the child has closed stdout, so a blocking wait can replace the
    // polling.
    if (::poll(&p, 1, 50) > 0 && ::read(out_fd_, buf, sizeof buf) <= 0) {
      ::waitpid(pid, &st, 0);
      break;
    }
  }
  exited_ = true;
  // Follows the shell's convention for signals: SIGKILL, number 9, gives 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return status_;
}

std::string run_server_command(const std::vector<std::string>& args, int* exit_code) {
  std::string cmd = VESKORA_SERVER_BIN;
  for (const auto& a : args) {
    cmd += " '";
    // A quote inside an argument closes the string, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "'";
  }
  cmd += " 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  if (exit_code) *exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

namespace {
std::string read_first_line(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Lives as a static in postgres_url, so its destructor stops the cluster at process exit. An empty
// state means that this process started none.
struct OwnCluster {
  std::string state;
  ~OwnCluster() {
    if (!state.empty()) std::system(("bash '" VESKORA_PG_FIXTURE "' stop '" + state + "' >/dev/null 2>&1").c_str());
  }
};
}  // namespace

// Gives each call a new, empty schema in one shared cluster. An empty result means that PostgreSQL
// is unavailable, with the reason in why.
std::string postgres_url(std::string* why) {
  static std::mutex mu;
  static std::string base;
  static std::string failure;
  static OwnCluster own;
  static int counter = 0;
  std::lock_guard lock(mu);
  // The cluster is looked for once. A failure is remembered too, so later tests skip at once
  // instead of trying again.
  if (base.empty() && failure.empty()) {
    std::string line;
    if (const char* f = std::getenv("VESKORA_TEST_PG_STATE"); f && std::filesystem::exists(f)) {
      line = read_first_line(f);
    } else {
      // Run outside CTest: start a cluster for this process alone.
      own.state = TempDir().path + ".pgstate";
      std::system(("bash '" VESKORA_PG_FIXTURE "' start '" + own.state + "' >/dev/null 2>&1").c_str());
      line = read_first_line(own.state);
    }
    if (line.rfind("postgresql://", 0) == 0) base = line;
    else failure = line.empty() ? "PostgreSQL fixture did not report" : line;
  }
  if (base.empty()) {
    if (why) *why = failure;
    return "";
  }
  // Process id and counter together keep names apart across parallel test processes, as in t4321_1
  // and t4321_2.
  std::string schema = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  PGconn* c = PQconnectdb(base.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    if (why) *why = std::string("cannot connect to the test PostgreSQL: ") + PQerrorMessage(c);
    PQfinish(c);
    return "";
  }
  PQclear(PQexec(c, ("CREATE SCHEMA " + schema).c_str()));
  PQfinish(c);
  // Sets the search path for each connection made with this URL, so unqualified table names land
  // in the new schema. The leading "&" relies on the base URL already having a query.
  return base + "&options=-csearch_path%3D" + schema;
}

// Serves connections one after another on its own thread, where respond also runs. Anything that
// respond captures must stay valid until this object is destroyed.
Upstream::Upstream(std::function<std::string(const std::string&)> respond) : respond_(std::move(respond)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd_, 64);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Wakes every 50 ms to notice a stop request.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Counted before anything is read, so even a connection that sends nothing is noticed.
      ++connections;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        auto n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      auto sp1 = req.find(' ');
      auto sp2 = req.find(' ', sp1 + 1);
      // Takes the text between the first two spaces: "GET /page?x=1 HTTP/1.1" gives "/page?x=1".
      std::string path = sp1 == std::string::npos ? "" : req.substr(sp1 + 1, sp2 - sp1 - 1);
      std::string out = respond_(path);
      std::size_t sent = 0;
      while (sent < out.size()) {
        auto n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(c);
    }
  });
}

Upstream::~Upstream() {
  stop_ = true;
  // The thread still uses the listening socket, so it must have ended before the socket is closed.
  thread_.join();
  ::close(fd_);
}

// The same marker and pad always give the same document, which lets tests rebuild what they
// uploaded and compare it whole. The pad sets the size of the note's content in bytes.
std::string snapshot_json(int marker, std::size_t pad) {
  nlohmann::json note = {{"id", "n" + std::to_string(marker)},
                         {"title", "note " + std::to_string(marker)},
                         {"content", std::string(pad, 'x')}};
  nlohmann::json s = {{"version", 1},
                      {"user", {{"name", "Me"}, {"email", ""}, {"avatar", "M"}}},
                      {"projects", nlohmann::json::array()},
                      {"notes", nlohmann::json::array({note})},
                      {"inboxItems", nlohmann::json::array()},
                      {"reviewCards", nlohmann::json::array()}};
  return s.dump();
}

std::string register_user(const std::string& base, const std::string& email, const std::string& password,
                          const std::string& name) {
  auto r = http("POST", base + "/api/auth/register",
                nlohmann::json{{"email", email}, {"password", password}, {"name", name}}.dump());
  // Throws because a test cannot go on without a token. The status and body in the text show why
  // registration failed.
  if (r.status != 200) throw std::runtime_error("register failed: " + std::to_string(r.status) + " " + r.body);
  return nlohmann::json::parse(r.body).at("token").get<std::string>();
}

}  // namespace vt
