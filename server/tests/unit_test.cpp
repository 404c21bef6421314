// Pure pieces of the server: the snapshot body scanner, the address policy
// of the fetch proxy, configuration, static path mapping and rate limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "address_policy.h"
#include "app.h"
#include "config.h"
#include "rate_limit.h"
#include "snapshot_body.h"
#include "static_files.h"
#include "web_path_cases.h"

using namespace veskora::server;

namespace {

// Calls the server's parsing, policy, configuration and storage helpers directly, without starting
// a server process. Each test builds its own input and checks the returned value or error text, so
// the tests can run in any order. They share only this valid snapshot, which is spliced into
// larger request bodies, and addr, which turns text into a socket address. The static path test
// alone touches the disk, in a scratch folder it clears before and after use.
const std::string kSnap = R"({"version":1,"projects":[],"notes":[{"id":"n1"}],"inboxItems":[],"reviewCards":[]})";

TEST(SnapshotBody, KeepsTheDataBytesExactly) {
  // The uneven spacing, the 1.0 and the escaped quotes would be altered if the parser rebuilt the
  // value, so equality proves that the client's own bytes come back. The unknown "extra" field is
  // kept too.
  std::string data = R"({ "version" : 1.0, "user":{"name":"Zoë \"Z\""}, "projects" : [ {"children":[]} ],
    "notes":[], "inboxItems":[], "reviewCards":[], "extra": [1, 2e3, -0.5, true, null] })";
  // A nested "data" key comes first here, so a plain text search would pick up 5. Only the key at
  // the top level counts, and unknown siblings are accepted.
  std::string body = "  {\"other\": {\"data\": 5}, \"data\" : " + data + " }\n";
  auto r = parse_snapshot_body(body);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, data);
}

TEST(SnapshotBody, RejectsWhatIsNotAStoreSnapshot) {
  struct Case {
    // Cases that need real bytes use ordinary literals, because a raw literal would keep \xff as
    // four characters. The byte ff never occurs in UTF-8, and ed a0 80 would encode the surrogate
    // U+D800, which UTF-8 forbids.
    std::string body;
    // Matched as a substring, so the full message may be reworded as long as this part stays.
    std::string error_part;
  } cases[] = {
      {"", "body must be a JSON object"},
      {"[]", "body must be a JSON object"},
      {"{\"data\":" + kSnap, "malformed"},
      {"{\"data\":" + kSnap + "} x", "trailing"},
      {"{\"dat\":" + kSnap + "}", "data is missing"},
      {R"({"data":null})", "data must be a snapshot object"},
      {R"({"data":"{}"})", "data must be a snapshot object"},
      {"{\"data\":" + kSnap + ",\"data\":" + kSnap + "}", "duplicate"},
      {R"({"data":{"version":2,"projects":[],"notes":[],"inboxItems":[],"reviewCards":[]}})", "version"},
      {R"({"data":{"version":"1","projects":[],"notes":[],"inboxItems":[],"reviewCards":[]}})", "version"},
      {R"({"data":{"projects":[],"notes":[],"inboxItems":[],"reviewCards":[]}})", "version"},
      {R"({"data":{"version":1,"notes":[],"inboxItems":[],"reviewCards":[]}})", "projects is missing"},
      {R"({"data":{"version":1,"projects":{},"notes":[],"inboxItems":[],"reviewCards":[]}})", "projects must be"},
      {R"({"data":{"version":1,"projects":[],"notes":[1],"inboxItems":[],"reviewCards":[]}})", "notes must be"},
      {R"({"data":{"version":1,"projects":[],"notes":[],"inboxItems":[null],"reviewCards":[]}})", "inboxItems"},
      {R"({"data":{"version":1,"projects":[],"notes":[],"inboxItems":[],"reviewCards":"x"}})", "reviewCards"},
      {R"({"data":{"version":1,"user":"me","projects":[],"notes":[],"inboxItems":[],"reviewCards":[]}})", "user"},
      {R"({"data":{"version":1,"version":1,"projects":[],"notes":[],"inboxItems":[],"reviewCards":[]}})", "duplicate"},
      {"{\"data\":{\"version\":1,\"projects\":[],\"notes\":[{\"t\":\"\xff\"}],\"inboxItems\":[],\"reviewCards\":[]}}",
       "UTF-8"},
      {"{\"data\":{\"version\":1,\"projects\":[],\"notes\":[{\"t\":\"\xed\xa0\x80\"}],\"inboxItems\":[],"
       "\"reviewCards\":[]}}",
       "UTF-8"},
      {"{\"data\":{\"version\":1,\"projects\":[],\"notes\":[{\"t\":\"a\nb\"}],\"inboxItems\":[],\"reviewCards\":[]}}",
       "control"},
      {R"({"data":{"version":1,"projects":[],"notes":[{"a":01}],"inboxItems":[],"reviewCards":[]}})", "malformed"},
      {R"({"data":{"version":1,"projects":[],"notes":[{"a":tru}],"inboxItems":[],"reviewCards":[]}})", "malformed"},
      {R"({"data":{"version":1,"projects":[],"notes":[{"a":"\x"}],"inboxItems":[],"reviewCards":[]}})", "escape"},
  };
  // EXPECT rather than ASSERT lets the loop go on after a failure, so one run reports every bad
  // row along with its body.
  for (const auto& c : cases) {
    auto r = parse_snapshot_body(c.body);
    EXPECT_FALSE(r.ok) << c.body;
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.body << " -> " << r.error;
  }
}

TEST(SnapshotBody, EscapedKeysCountAsTheirText) {
  // A JSON.parse on the client reads "d\u0061ta" as "data"; so must we.
  std::string body = "{\"d\\u0061ta\":" + kSnap + "}";
  auto r = parse_snapshot_body(body);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, kSnap);
}

TEST(SnapshotBody, DeepNestingIsBoundedNotFatal) {
  // A parser that recursed once per bracket without a limit could exhaust the stack on 100000
  // levels and kill the process instead of returning an error.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The nesting sits under the unknown key "x", so the depth limit must also hold for fields the
  // snapshot check does not otherwise need.
  auto r = parse_snapshot_body(
      R"({"data":{"version":1,"projects":[],"notes":[],"inboxItems":[],"reviewCards":[],"x":)" + deep + "}}");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("deeply"), std::string::npos);
  EXPECT_FALSE(is_valid_json(deep));
  // With the check above, this puts the limit somewhere from 100 up to, but not including, 100000
  // levels.
  EXPECT_TRUE(is_valid_json(std::string(100, '[') + std::string(100, ']')));
}

// Picks the family by looking for a colon, which IPv6 text has and dotted IPv4 does not. The
// storage starts zeroed, so the port stays 0. Without the inet_pton check a mistyped address would
// be tested as all zeros. EXPECT is needed because ASSERT works only in functions returning void.
sockaddr_storage addr(const char* text) {
  sockaddr_storage s{};
  if (std::strchr(text, ':')) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&s);
    a->sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text, &a->sin6_addr), 1) << text;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&s);
    a->sin_family = AF_INET;
    EXPECT_EQ(inet_pton(AF_INET, text, &a->sin_addr), 1) << text;
  }
  return s;
}

TEST(AddressPolicy, RefusesEveryInternalRange) {
  const char* internal[] = {
      "127.0.0.1",
      "127.255.0.9",
      "0.0.0.0",
      "10.1.2.3",
      "172.16.0.1",
      "172.31.255.255",
      "192.168.1.1",
      "169.254.169.254",
      "100.64.0.1",
      "100.127.255.254",
      "224.0.0.1",
      "239.255.255.250",
      "255.255.255.255",
      "240.0.0.1",
      "192.0.0.8",
      "198.18.0.1",
      "::1",
      "::",
      "::ffff:127.0.0.1",
      "::ffff:10.0.0.1",
      "::ffff:169.254.169.254",
      "::127.0.0.1",
      "64:ff9b::7f00:1",
      "64:ff9b:1::1",
      "2002:7f00:1::1",
      "2002:a00:1::",
      "fc00::1",
      "fd00:ec2::254",
      "fe80::1",
      "fec0::1",
      "ff02::1",
      "2001:db8::1",
      "2001:0:4136:e378:8000:63bf:3fff:fdd2",
      "100::1",
  };
  for (const char* a : internal) {
    auto s = addr(a);
    EXPECT_FALSE(public_address(reinterpret_cast<sockaddr*>(&s))) << a;
  }
  const char* external[] = {"93.184.216.34",    "8.8.8.8",         "172.32.0.1",
                            "100.128.0.1",      "2606:4700::1111", "::ffff:93.184.216.34",
                            "64:ff9b::808:808", "2002:808:808::1"};
  for (const char* a : external) {
    auto s = addr(a);
    EXPECT_TRUE(public_address(reinterpret_cast<sockaddr*>(&s))) << a;
  }
}

TEST(Config, FlagsOverrideEnvironmentAndBadValuesAreRefused) {
  // Covers both spellings, a flag followed by its value and a flag joined by an equals sign.
  // History is 5 because the flag beats the environment's 7, while data_dir comes from the
  // environment because no flag sets it.
  auto r = parse_config({"--listen", "0.0.0.0:9000", "--history=5", "--allow-origin", "https://a.example"},
                        {{"VESKORA_HISTORY", "7"},
                         {"VESKORA_DATA", "/srv/v"},
                         {"VESKORA_ALLOW_ORIGIN", "https://b.example"}});
  ASSERT_TRUE(r.config) << r.error;
  EXPECT_EQ(r.config->listen_host, "0.0.0.0");
  EXPECT_EQ(r.config->listen_port, 9000);
  EXPECT_EQ(r.config->history_versions, 5);
  EXPECT_EQ(r.config->data_dir, "/srv/v");
  // The origin given by flag replaces the one from the environment instead of adding to it. The
  // application's own origin is present without being configured.
  auto origins = r.config->effective_origins();
  EXPECT_NE(std::find(origins.begin(), origins.end(), "veskora://app"), origins.end());
  EXPECT_NE(std::find(origins.begin(), origins.end(), "https://a.example"), origins.end());
  EXPECT_EQ(std::find(origins.begin(), origins.end(), "https://b.example"), origins.end());

  // Each row breaks one rule: a port above 65535, digits followed by junk, an origin with a
  // trailing slash, or a flag with no value after it.
  const std::vector<std::vector<std::string>> bad = {
      {"--listen", "nocolon"},
      {"--listen", "1.2.3.4:70000"},
      {"--history", "-1"},
      {"--history", "3x"},
      {"--bogus"},
      {"--database", "mysql://x"},
      {"--allow-origin", "https://x/"},
      {"--data"},
  };
  for (const auto& args : bad) EXPECT_FALSE(parse_config(args, {}).config) << args[0];
  EXPECT_TRUE(parse_config({"--help"}, {}).help);
  // Environment values go through validation too, so a bad one fails the whole configuration
  // instead of falling back to a default.
  EXPECT_FALSE(parse_config({}, {{"VESKORA_MAX_SNAPSHOT_BYTES", "lots"}}).config);
}

TEST(Config, PublicUrlNamesTheServerForItsPages) {
  auto env = parse_config({}, {{"VESKORA_PUBLIC_URL", "https://sync.example.org/v/"}});
  ASSERT_TRUE(env.config) << env.error;
  // The trailing slash is dropped but the path /v stays.
  EXPECT_EQ(env.config->public_url, "https://sync.example.org/v");
  EXPECT_EQ(web_config_script(*env.config),
            "window.__VESKORA_SERVICE__ = {\"serviceUrl\":\"https://sync.example.org/v\"};\n");
  // Unset: the page uses the origin it was loaded from.
  EXPECT_EQ(web_config_script(Config{}), "window.__VESKORA_SERVICE__ = {\"serviceUrl\":null};\n");
  // The fourth value contains a quote that would end the string literal written by
  // web_config_script. The others lack an http or https scheme, have no host, or contain a space.
  for (const char* bad : {"sync.example.org", "ftp://x", "https://", "https://x/\"};alert(1)//", "http://x y"})
    EXPECT_FALSE(parse_config({"--public-url", bad}, {}).config) << bad;
}

TEST(Config, HelpNamesEveryOption) {
  std::string help = help_text();
  // This list is kept by hand, so a new option is covered only once it is added here.
  for (const char* flag : {"--listen", "--data", "--database", "--web", "--releases", "--public-url", "--allow-origin",
                           "--history", "--max-snapshot-bytes", "--token-ttl", "--trust-proxy", "snapshot restore"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

TEST(StaticPaths, ServesTheSharedWebPathCases) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time apart, and the removal below clears leftovers from
  // an earlier process with the same id.
  fs::path root = fs::temp_directory_path() / ("veskora-web-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* f : veskora::web::cases::kFiles) {
    // f + 1 skips the leading slash. Joining root with an absolute path such as "/index.html"
    // would discard root and write outside the scratch folder.
    fs::create_directories((root / (f + 1)).parent_path());
    // Each file holds its own path as content. The temporary stream closes at the end of the
    // statement, so the data is written before anything is served.
    std::ofstream(root / (f + 1)) << f;
  }
  for (const auto& c : veskora::web::cases::kCases) {
    auto r = serve_web(root.string(), c.request);
    EXPECT_EQ(r.status, c.served ? 200 : 404) << c.request;
    // A null served means the request must yield 404.html with status 404. canonical resolves
    // symbolic links in the temporary folder's path and throws if the file does not exist, so
    // 404.html must be among kFiles.
    EXPECT_EQ(r.file, fs::canonical(root / (c.served ? c.served + 1 : "404.html")).string()) << c.request;
  }
  auto release = serve_release(root.string(), "assets/app.js");
  EXPECT_EQ(release.status, 200);
  // A folder is not a release file, and a path climbing out of the root is refused with the same
  // 404.
  EXPECT_EQ(serve_release(root.string(), "assets/").status, 404);
  EXPECT_EQ(serve_release(root.string(), "../index.html").status, 404);
  fs::remove_all(root);
}

TEST(Email, NormalisedAndChecked) {
  // Normalising trims spaces and tabs at both ends and lower-cases both sides of the @.
  EXPECT_EQ(normalize_email("  Ann.Lee@Example.COM \t"), "ann.lee@example.com");
  for (const char* ok : {"a@b.co", "o'brien+tag@mail.example.org"}) EXPECT_TRUE(plausible_email(ok)) << ok;
  // Includes a domain without a dot, empty labels around dots, and a trailing newline, which the
  // check refuses rather than trims.
  for (const char* bad :
       {"", "plain", "@x.com", "a@", "a@b", "a@@b.com", "a b@c.com", "a@b..com", "a@.com", "a@b.com.", "a@b.c\n"})
    EXPECT_FALSE(plausible_email(bad)) << bad;
}

TEST(RateLimiter, BurstThenRefusesPerKey) {
  RateLimiter rl(3);
  // A limit of 3 allows three calls at once. The fourth follows immediately, before any allowance
  // has time to return.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rl.allow("a"));
  EXPECT_FALSE(rl.allow("a"));
  EXPECT_GT(rl.retry_after("a"), 0);
  // Key "b" still has its full allowance after "a" has used up its own.
  EXPECT_TRUE(rl.allow("b"));
}

TEST(Query, DecodesTheNamedParameter) {
  std::string v;
  // Escapes are decoded after the query is split, so the %3F and %3D inside the value do not act
  // as separators. A plus sign becomes a space.
  ASSERT_TRUE(query_param("x=1&url=https%3A%2F%2Fa.example%2Fp%3Fq%3D1+2", "url", v));
  EXPECT_EQ(v, "https://a.example/p?q=1 2");
  EXPECT_FALSE(query_param("x=1", "url", v));
  // G is not a hexadecimal digit. A malformed escape returns false, just as a missing parameter
  // does.
  EXPECT_FALSE(query_param("url=%G1", "url", v));
}

}  // namespace

#include "compress.h"

namespace {

TEST(SnapshotPacking, RoundTripsExactlyAndReadsUnpackedRows) {
  // The long run of x makes the text compress well. It is a little over 5000 bytes, so the packed
  // form must stay below about 1260.
  std::string json = R"({"version":1,"notes":[{"t":"caf\u00e9 中文 )" + std::string(5000, 'x') + R"("}]})";
  std::string packed = pack_snapshot(json);
  EXPECT_LT(packed.size(), json.size() / 4);
  EXPECT_EQ(unpack_snapshot(packed), json);
  EXPECT_EQ(unpack_snapshot(json), json) << "rows stored before packing read as themselves";
  EXPECT_EQ(unpack_snapshot(""), "");
  // Half a stream still starts like a packed row, so it must throw rather than return a shortened
  // snapshot or pass through as plain text.
  std::string damaged = packed.substr(0, packed.size() / 2);
  EXPECT_THROW(unpack_snapshot(damaged), std::runtime_error);
}

}  // namespace
