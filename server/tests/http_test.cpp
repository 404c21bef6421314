// The transport and the middleware: size limits, malformed requests,
// keep-alive, CORS, rate limits, the web build, the update feed, and a
// graceful stop.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support.h"
#include <gtest/gtest.h>

using nlohmann::json;
using vt::http;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first. The stream is a temporary, so the file is flushed and
// closed when the statement ends, before a server can read it.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

int status_of(const std::string& raw) { return raw.size() > 12 ? std::atoi(raw.c_str() + 9) : 0; }

// Gives each test a directory of its own. Servers are locals of the test body, so they have
// stopped before the directory is removed.
class Http : public ::testing::Test {
 protected:
  vt::TempDir dir;
  // Returns a new list each time, which tests extend with their own options before starting the
  // server.
  std::vector<std::string> data() { return {"--data", dir.path + "/data"}; }
};

// Sends handwritten bytes, because an HTTP client library would not produce most of these
// requests.
TEST_F(Http, OversizedAndMalformedRequestsAreRefused) {
  vt::ServerProcess s(data());
  // Where a large length is declared, no body follows. The refusal must therefore come from the
  // header alone, since a server that waited for the body would give no status in time.
  struct Case {
    const char* what;
    std::string raw;
    int status;
  } cases[] = {
      {"header over 16 KiB", "GET /api/auth/me HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
       431},
      {"declared body over the snapshot cap, refused before it is sent",
       "PUT /api/snapshot HTTP/1.1\r\nHost: x\r\nContent-Length: 900000000\r\n\r\n", 413},
      {"auth body over its cap", "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n", 413},
      {"chunked body that grows past the cap",
       "POST /event HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n" +
           [] {
             std::string s;
             // Each chunk is hex 400, or 1024 bytes, 20480 in all. No total is declared, so the
             // limit can only be noticed while the body is being read.
             for (int i = 0; i < 20; ++i) s += "400\r\n" + std::string(1024, 'x') + "\r\n";
             return s + "0\r\n\r\n";
           }(),
       413},
      {"garbage request line", "HELLO\r\n\r\n", 400},
      {"bad content length", "POST /event HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400},
      {"two content lengths", "POST /event HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       400},
  };
  for (const auto& c : cases) {
    std::string got = vt::raw_exchange(s.port, c.raw);
    EXPECT_EQ(status_of(got), c.status) << c.what << ": " << got.substr(0, 200);
    // Even a request that could not be parsed gets an answer with an "error" key, as API clients
    // expect.
    EXPECT_NE(got.find("\"error\""), std::string::npos) << c.what;
  }
  // Still serving afterwards.
  EXPECT_EQ(http("GET", s.base() + "/healthz").status, 200);
}

TEST_F(Http, KeepAliveServesPipelinedRequestsOnOneConnection) {
  vt::ServerProcess s(data());
  // Both requests go out in one write. The second asks for a close, which ends raw_exchange at
  // once instead of leaving it to wait for its timeout.
  std::string two =
      "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  std::string got = vt::raw_exchange(s.port, two);
  std::size_t n = 0;
  // Moves one character past each match, or the search would find the same status line again
  // without end.
  for (std::size_t at = 0; (at = got.find("HTTP/1.1 200", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 2u) << got;
}

TEST_F(Http, CorsAllowsTheAppAndConfiguredOriginsOnly) {
  auto args = data();
  args.insert(args.end(), {"--allow-origin", "https://web.example"});
  vt::ServerProcess s(args);
  auto b = s.base();
  for (const char* origin : {"veskora://app", "https://web.example"}) {
    // A preflight as a browser would send it. It carries no token, so it has to be answered before
    // any sign-in check.
    auto pre = http("OPTIONS", b + "/api/snapshot", "",
                    {std::string("Origin: ") + origin, "Access-Control-Request-Method: PUT",
                     "Access-Control-Request-Headers: authorization, content-type"});
    EXPECT_EQ(pre.status, 204) << origin;
    EXPECT_EQ(pre.header("access-control-allow-origin"), origin);
    EXPECT_NE(pre.header("access-control-allow-headers").find("Authorization"), std::string::npos);
    EXPECT_NE(pre.header("access-control-allow-methods").find("PUT"), std::string::npos);
    // Without a token this is a 401, and a browser hides even that from the page unless the origin
    // header is present.
    auto get = http("GET", b + "/api/auth/me", "", {std::string("Origin: ") + origin});
    EXPECT_EQ(get.status, 401);
    EXPECT_EQ(get.header("access-control-allow-origin"), origin) << "errors must be readable too";
  }
  auto evil =
      http("OPTIONS", b + "/api/snapshot", "", {"Origin: https://evil.example", "Access-Control-Request-Method: PUT"});
  EXPECT_EQ(evil.status, 403);
  EXPECT_EQ(evil.header("access-control-allow-origin"), "");
  // An ordinary request from a foreign origin gets no allow header either, so a browser keeps the
  // answer from the calling page.
  EXPECT_EQ(http("GET", b + "/api/auth/me", "", {"Origin: https://evil.example"}).header("access-control-allow-origin"),
            "");
  // The server's own web origin is allowed without configuration.
  EXPECT_EQ(http("GET", b + "/healthz", "", {"Origin: " + b}).header("access-control-allow-origin"), b);
}

TEST_F(Http, SignInIsRateLimitedPerAddressAndPerAccount) {
  auto args = data();
  // With --trust-proxy the client address comes from X-Forwarded-For, which lets a single process
  // act as many clients.
  args.insert(args.end(), {"--auth-rate", "3", "--trust-proxy"});
  vt::ServerProcess s(args);
  auto b = s.base();
  auto login = [&](const std::string& email, const std::string& from) {
    return http("POST", b + "/api/auth/login", json{{"email", email}, {"password", "whatever"}}.dump(),
                {"X-Forwarded-For: " + from});
  };
  // One address, many accounts.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(login("u" + std::to_string(i) + "@example.com", "203.0.113.7").status, 400);
  // This account has not been tried before, so only the budget of the address can be spent.
  auto limited = login("u9@example.com", "203.0.113.7");
  EXPECT_EQ(limited.status, 429);
  EXPECT_NE(json::parse(limited.body)["error"].get<std::string>().find("rate limit"), std::string::npos);
  // Tells the client how long to wait before it tries again.
  EXPECT_FALSE(limited.header("retry-after").empty());
  // One account, many addresses.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(login("victim@example.com", "198.51.100." + std::to_string(i)).status, 400);
  // This address is new, and the earlier ones made one attempt each, so the limit must come from
  // the account.
  EXPECT_EQ(login("victim@example.com", "198.51.100.99").status, 429);
  // Registration shares the budget.
  EXPECT_EQ(http("POST", b + "/api/auth/register", R"({"email":"n@example.com","password":"secret-pw"})",
                 {"X-Forwarded-For: 203.0.113.7"})
                .status,
            429);
}

TEST_F(Http, WebBuildRoutesResolveToTheirPages) {
  fs::path web = dir.path + "/web";
  write_file(web / "index.html", "INDEX");
  write_file(web / "knowledge.html", "KNOWLEDGE");
  write_file(web / "legal/terms.html", "TERMS");
  write_file(web / "404.html", "NOT FOUND PAGE");
  write_file(web / "assets/app-1a2b.js", "console.log(1)");
  // Lies next to the web root, where only an escape from the root could reach it.
  write_file(dir.path + "/secret.txt", "SECRET");
  // The link's own path is inside the root, so a check of the path text alone would let it
  // through. The target has to be resolved to refuse it.
  fs::create_symlink(dir.path + "/secret.txt", web / "leak.txt");
  auto args = data();
  args.insert(args.end(), {"--web", web.string()});
  vt::ServerProcess s(args);
  // Pages resolve with or without .html, while a folder without an index page counts as missing.
  // The escapes are percent-encoded because libcurl folds a plain "../" away before sending.
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/", 200, "INDEX"},
      {"/knowledge", 200, "KNOWLEDGE"},
      {"/knowledge.html", 200, "KNOWLEDGE"},
      {"/legal/terms", 200, "TERMS"},
      {"/assets/app-1a2b.js", 200, "console.log(1)"},
      {"/nothing", 404, "NOT FOUND PAGE"},
      {"/legal/", 404, "NOT FOUND PAGE"},
      {"/%2e%2e/secret.txt", 404, "NOT FOUND PAGE"},
      {"/..%2fsecret.txt", 404, "NOT FOUND PAGE"},
      {"/leak.txt", 404, "NOT FOUND PAGE"},
  };
  for (const auto& c : cases) {
    auto r = http("GET", s.base() + c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
  EXPECT_EQ(http("GET", s.base() + "/knowledge").header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(http("GET", s.base() + "/assets/app-1a2b.js").header("cache-control").find("immutable"), std::string::npos);
  // A HEAD answer has no body but must still state the size that GET would send: "KNOWLEDGE" is 9
  // bytes.
  auto head = http("HEAD", s.base() + "/knowledge");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "9");
  // The page exists, so the wrong method gives 405 and not 404.
  EXPECT_EQ(http("POST", s.base() + "/knowledge", "x").status, 405);
}

TEST_F(Http, UpdateFeedServesTheReleaseFolder) {
  fs::path rel = dir.path + "/releases";
  std::string manifest = R"({"version":"1.2.2","platforms":{}})";
  write_file(rel / "latest.json", manifest);
  // The explicit length of 9 covers two control bytes and "package". Without it the string would
  // end at the leading zero byte and be empty.
  write_file(rel / "veskora_1.2.2_amd64.deb", std::string("\x00\x01package", 9));
  auto args = data();
  args.insert(args.end(), {"--releases", rel.string()});
  vt::ServerProcess s(args);
  auto m = http("GET", s.base() + "/updates/latest.json");
  EXPECT_EQ(m.status, 200);
  EXPECT_EQ(m.body, manifest);
  EXPECT_EQ(m.header("content-type"), "application/json");
  // Makes clients revalidate the manifest before reuse, so that a cached copy does not hide a
  // newer release.
  EXPECT_EQ(m.header("cache-control"), "no-cache");
  auto pkg = http("GET", s.base() + "/updates/veskora_1.2.2_amd64.deb");
  EXPECT_EQ(pkg.status, 200);
  EXPECT_EQ(pkg.body, std::string("\x00\x01package", 9));
  // A missing file, the bare folder and an encoded escape all look the same from outside.
  for (const char* p : {"/updates/missing.json", "/updates/", "/updates/..%2f..%2fetc%2fpasswd"})
    EXPECT_EQ(http("GET", s.base() + p).status, 404) << p;
}

TEST_F(Http, StopFinishesTheRequestInFlightThenExits) {
  // The delay keeps the fetch open long enough for the stop signal to arrive while it is running.
  vt::Upstream slow([](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return std::string(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\nConnection: close\r\n\r\nslow");
  });
  auto args = data();
  // Without this switch the proxy would refuse the loopback upstream, and no request would be in
  // flight.
  args.insert(args.end(), {"--test-fetch-loopback-port", std::to_string(slow.port)});
  vt::ServerProcess s(args);
  // An idle keep-alive connection must not hold the stop up.
  std::thread idle([&] { vt::raw_exchange(s.port, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 10000); });
  vt::HttpResult r;
  std::thread client([&] {
    r = http("GET", s.base() + "/fetch?url=" + "http%3A%2F%2F127.0.0.1%3A" + std::to_string(slow.port) + "%2F");
  });
  // Stop only once the request is really in flight (the proxy reached the upstream).
  for (int i = 0; i < 1000 && slow.connections == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(slow.connections, 0);
  auto t0 = std::chrono::steady_clock::now();
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), 0);
  // Well above the 800 ms answer but below the 10 seconds of the idle client, so a stop that
  // waited for that client would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  // The client thread writes r, so r may be read only after this join.
  client.join();
  idle.join();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "slow");
  // A failed connection leaves the status at 0.
  EXPECT_EQ(http("GET", s.base() + "/healthz").status, 0) << "no longer listening";
}

// Each case sends an unfinished request and then stays silent. The reader waits up to 8 seconds,
// so returning in under 5 means that the server closed the connection.
TEST_F(Http, SlowClientsAreCutOff) {
  auto args = data();
  args.insert(args.end(), {"--idle-timeout", "1", "--read-timeout", "1"});
  vt::ServerProcess s(args);
  struct Case {
    const char* what;
    std::string partial;
  } cases[] = {
      {"headers that never end", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: "},
      {"a body that never arrives",
       "POST /event HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
       "Content-Length: 100\r\n\r\n{\"event_type\""},
  };
  for (const auto& c : cases) {
    auto t0 = std::chrono::steady_clock::now();
    std::string got = vt::raw_exchange(s.port, c.partial, 8000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.what << " kept the connection";
    // An unfinished request must not be treated as complete and answered with success.
    EXPECT_EQ(got.find("200"), std::string::npos) << c.what;
  }
}

TEST_F(Http, AccessLogHoldsNoSecrets) {
  std::string log = dir.path + "/access.log";
  std::string token;
  {
    vt::ServerProcess s(data(), log);
    token = vt::register_user(s.base(), "log@example.com", "hunter2-secret");
    http("POST", s.base() + "/api/auth/login", R"({"email":"log@example.com","password":"wrong-secret"})");
    // The marker 424242 ends up in the note's id and title, which makes any logged body easy to
    // find.
    http("PUT", s.base() + "/api/snapshot", "{\"data\":" + vt::snapshot_json(424242) + "}",
         {"Authorization: Bearer " + token});
    // Puts a secret into the query of the fetched address, so logging the full request target
    // would expose it.
    http("GET", s.base() + "/fetch?url=https%3A%2F%2Fprivate.example%2Fdoc%3Fkey%3Dsesame");
  }
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty log would pass every absence check below, so first make sure that requests were
  // recorded.
  EXPECT_NE(text.find("\"path\":\"/api/snapshot\""), std::string::npos) << "requests are logged";
  for (const std::string& secret : {std::string("hunter2-secret"), std::string("wrong-secret"), token,
                                    std::string("424242"), std::string("sesame"), std::string("private.example")})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(Http, BadConfigurationStopsBeforeListening) {
  int code = 0;
  // run_server_command returns only when the process ends, so a server that started despite the
  // bad option would hang the test.
  std::string out = vt::run_server_command({"--listen", "nowhere"}, &code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(out.find("--listen"), std::string::npos);
  // Help is a success and exits with 0, unlike the 2 for a bad option.
  out = vt::run_server_command({"--help"}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("VESKORA_DATABASE"), std::string::npos);
}

}  // namespace
