// Versions, manifests, packages, the executable replacement, and the check
// and install sequences against a local HTTP server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/http_server.h"
#include "support/release_fixture.h"
#include "veskora/base64.h"
#include "veskora/update.h"

namespace veskora::update {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Each row is checked in both directions, so the sign returned has to be right whichever version
// comes first.
TEST(Version, SemanticOrder) {
  // The rows follow semantic versioning precedence. Numeric fields compare as numbers, so 1.10.0
  // beats 1.9.9 and beta.2 comes before beta.11. A pre-release ranks below its own release but
  // above an earlier one, a numeric identifier ranks below a word, build metadata does not count,
  // and a leading v is accepted.
  const std::tuple<const char*, const char*, int> cases[] = {
      {"1.2.1", "1.2.1", 0},
      {"1.2.2", "1.2.1", 1},
      {"1.10.0", "1.9.9", 1},
      {"2.0.0", "1.99.99", 1},
      {"1.2.1-beta", "1.2.1", -1},
      {"1.2.2-beta", "1.2.1", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"1.2.1+build.7", "1.2.1", 0},
      {"v1.2.2", "1.2.1", 1},
  };
  for (const auto& [a, b, want] : cases) {
    SCOPED_TRACE(std::string(a) + " vs " + b);
    auto va = parse_version(a), vb = parse_version(b);
    ASSERT_TRUE(va && vb);
    EXPECT_EQ(compare(*va, *vb), want);
    // Equal rows pass here too, since -0 is 0.
    EXPECT_EQ(compare(*vb, *va), -want);
  }
  // These cover too few or too many fields, leading zeros in a field or a numeric identifier,
  // empty identifiers after - or +, and a patch number of twenty digits that does not fit in 64
  // bits.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01", "1.2.3+",
                          "-1.2.3", "1.2.99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_version(bad));
  }
}

TEST(Rfc3339, AcceptsDateTimesOnly) {
  // A lower-case t, fractional seconds and a leap second of 60 are all allowed. 29 February passes
  // because 2024 is a leap year.
  for (const char* good : {"2026-12-01T08:00:00Z", "2026-12-01T08:00:00.123456Z", "2026-12-01t08:00:00+01:30",
                           "2024-02-29T00:00:00-05:00", "2026-12-31T23:59:60Z"})
    EXPECT_TRUE(valid_rfc3339(good)) << good;
  // The zone is mandatory and its offset needs a colon, a decimal point needs digits after it,
  // hour 24 is out of range, and nothing may follow the zone. 2025 has no 29 February.
  for (const char* bad :
       {"2026-12-01", "2026-12-01T08:00:00", "2026-13-01T08:00:00Z", "2025-02-29T00:00:00Z", "2026-12-01T24:00:00Z",
        "2026-12-01T08:00:00.Z", "2026-12-01T08:00:00+0100", "2026-12-01T08:00:00Zjunk", "yesterday"})
    EXPECT_FALSE(valid_rfc3339(bad)) << bad;
}

// The windows entry comes first and holds different values, so taking the first platform instead
// of linux-x86_64 would show up in url and signature.
TEST(Manifest, ParsesTheTargetEntry) {
  auto r = parse_manifest(R"({"version":"1.2.2","notes":"fixes","pub_date":"2026-12-01T08:00:00Z",
    "platforms":{"windows-x86_64":{"url":"w","signature":"ws"},"linux-x86_64":{"url":"http://h/p.tar.gz","signature":"c2ln"}}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version, "1.2.2");
  EXPECT_EQ(r->notes, "fixes");
  EXPECT_EQ(r->url, "http://h/p.tar.gz");
  EXPECT_EQ(r->signature, "c2ln");

  // notes and pub_date are optional, and their absence has to stay distinguishable from an empty
  // string.
  auto bare = parse_manifest(R"({"version":"1.2.2","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->notes, std::nullopt);
  EXPECT_EQ(bare->pub_date, std::nullopt);
}

TEST(Manifest, FailuresNameWhatIsWrong) {
  // Each needle is a fragment the error must contain. An empty signature counts as a missing one.
  // The rows with a bad version, pub_date or notes have no usable platform either, so they also
  // require that the bad field is the problem reported.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version":"1.2.2","platforms":{"linux-x86_64":{"signature":"s"}}})", "`url`"},
      {R"({"version":"1.2.2","platforms":{"linux-x86_64":{"url":"u"}}})", "`signature`"},
      {R"({"version":"1.2.2","platforms":{"linux-x86_64":{"url":"u","signature":""}}})", "`signature`"},
      {R"({"version":"1.2.2","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})", "linux-x86_64"},
      {R"({"version":"1.2.2"})", "`platforms`"},
      {R"({"platforms":{}})", "`version`"},
      {R"({"version":"latest","platforms":{}})", "semantic version"},
      {R"({"version":"1.2.2","pub_date":"soon","platforms":{}})", "`pub_date`"},
      {R"({"version":"1.2.2","notes":5,"platforms":{}})", "`notes`"},
      {R"([1,2])", "JSON object"},
      {R"({"version":)", "JSON object"},
  };
  for (const auto& [body, needle] : cases) {
    SCOPED_TRACE(body);
    auto r = parse_manifest(body);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(needle), std::string::npos) << r.error();
  }
}

TEST(Package, ExtractsTheExecutableOnly) {
  TempDir dir;
  fs::create_directories(dir.path / "sub");
  testing::write_file(dir.path / "veskora", "#!/bin/sh\necho new\n");
  testing::write_file(dir.path / "README", "notes");
  testing::write_file(dir.path / "sub" / "veskora", "nested");
  // sub, with its own veskora inside, is named ahead of ./veskora. The expected contents show that
  // a file of the same name in a subdirectory must not match, and that the leading ./ must not
  // prevent the match.
  std::string package = testing::tar_gz(dir.path, "README sub ./veskora");
  auto exe = extract_member(package, "veskora", 1 << 20);
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(*exe, "#!/bin/sh\necho new\n");

  // Size limit applies to what the archive unpacks to, not just to its download.
  testing::write_file(dir.path / "veskora", std::string(4 << 20, '\0'));
  // 4 MiB of zeros compress to less than 64 KiB, far below the 1 MiB limit passed here. Only
  // counting the unpacked bytes can refuse this archive.
  std::string bomb = testing::tar_gz(dir.path, "veskora");
  EXPECT_LT(bomb.size(), 64u * 1024);
  auto refused = extract_member(bomb, "veskora", 1 << 20);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("size limit"), std::string::npos);

  // create_symlink fails on an existing path, so the regular file has to go first. A link with the
  // right name must be refused, not followed to /bin/sh.
  fs::remove(dir.path / "veskora");
  fs::create_symlink("/bin/sh", dir.path / "veskora");
  auto link = extract_member(testing::tar_gz(dir.path, "veskora"), "veskora", 1 << 20);
  ASSERT_FALSE(link);
  EXPECT_NE(link.error().find("not a regular file"), std::string::npos);

  auto missing = extract_member(testing::tar_gz(dir.path, "README"), "veskora", 1 << 20);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("does not contain"), std::string::npos);

  // An archive cut off halfway and input that is not gzip at all must both come back as errors,
  // not as a partial executable.
  EXPECT_FALSE(extract_member(package.substr(0, package.size() / 2), "veskora", 1 << 20));
  EXPECT_FALSE(extract_member("plain bytes, not gzip", "veskora", 1 << 20));
}

TEST(Replace, SwapsContentsAndModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::path target = dir.path / "veskora";
  testing::write_file(target, "old");
  ::chmod(target.c_str(), 0644);
  auto r = replace_file_atomically(target, "new contents");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(testing::read_file(target), "new contents");
  // The file started as 0644, so 0755 shows that the replacement sets the mode itself and does not
  // copy the old one.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0755));
  // The one entry is the target itself; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  // The parent directory does not exist, so nothing can be written there and the call has to
  // report that.
  auto failed = replace_file_atomically((dir.path / "missing-dir" / "veskora").string(), "x");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("cannot write beside the executable"), std::string::npos);
}

TEST(Replace, AProcessKilledMidwayLeavesTheOldFileWhole) {
  TempDir dir;
  fs::path target = dir.path / "veskora";
  // The two contents differ in letter and in size, 1 MiB against 8 MiB, so a truncated or mixed
  // file equals neither of them.
  const std::string old_contents(1 << 20, 'o');
  const std::string new_contents(8 << 20, 'n');
  // The delays spread the kill over different moments of the replacement. Where each one lands
  // depends on the machine, which is why either complete content is accepted below.
  for (int delay_us : {0, 2000, 10000, 40000}) {
    // An earlier round may have finished its replacement, so every round starts again from the old
    // contents.
    testing::write_file(target, old_contents);
    pid_t child = fork();
    if (child == 0) {
      replace_file_atomically(target, new_contents);
      // _exit ends the child here without running destructors or exit handlers inherited from the
      // test process, and keeps it from carrying on with the loop.
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has already collected the child, so no write can still be running during this read.
    std::string now = testing::read_file(target);
    EXPECT_TRUE(now == old_contents || now == new_contents) << "delay " << delay_us << ": " << now.size() << " bytes";
  }
}

// A release served over HTTP: manifest, package and signature.
class UpdateFlow : public ::testing::Test {
 public:  // the case table below arranges through these
  // Signing key, package sources and installed executable all live under one temporary directory.
  // The executable gets a subdirectory of its own, so a test can count the entries there to spot
  // leftovers. The running version is 1.2.1, which the published versions are compared with.
  void SetUp() override {
    key_ = testing::make_keypair(dir_.path, "release");
    fs::create_directories(dir_.path / "pkg");
    install_dir_ = dir_.path / "app";
    fs::create_directories(install_dir_);
    executable_ = install_dir_ / "veskora";
    testing::write_file(executable_, "old executable");
    settings_.base_url = server_.url("");
    settings_.public_key = base64::encode(key_.public_text());
    settings_.current_version = "1.2.1";
    settings_.executable = executable_;
    settings_.net.total_timeout_ms = 10000;
  }

  // Builds a package holding `exe`, signed with `comment`, and a manifest for `version`.
  void publish(const std::string& version, const std::string& exe, const std::string& comment,
               const std::string& notes_json = "") {
    // The steps build on each other: the archive goes to disk so that it can be signed, and the
    // signature then goes into the manifest. notes_json is pasted in raw after the version, so it
    // must be empty or start with a comma, as in ,"notes":"n". The handler reads these members on
    // each request, so a new publish takes effect at once.
    testing::write_file(dir_.path / "pkg" / "veskora", exe);
    package_ = testing::tar_gz(dir_.path / "pkg", "veskora");
    testing::write_file(dir_.path / "package.tar.gz", package_);
    signature_ = base64::encode(testing::sign(key_, dir_.path / "package.tar.gz", comment));
    manifest_ = R"({"version":")" + version + "\"" + notes_json + R"(,"platforms":{"linux-x86_64":{"url":")" +
                server_.url("/pkg.tar.gz") + R"(","signature":")" + signature_ + "\"}}}";
  }

  TempDir dir_;
  testing::KeyPair key_;
  fs::path install_dir_, executable_;
  Settings settings_;
  std::string package_, signature_, manifest_;
  // Any value but 200 makes the package request fail with that status and an empty body.
  int package_status_ = 200;
  std::string accept_seen_;
  // This member stays last. Members are destroyed in reverse order, so the server goes before the
  // strings and status its handler reads through this.
  testing::HttpServer server_{[this](const testing::HttpRequest& req, testing::HttpConnection& c) {
    if (req.target == "/updates/latest.json") {
      c.send_head(200, "OK", {"Content-Type: application/json"}, manifest_.size());
      c.send(manifest_);
    } else if (req.target == "/pkg.tar.gz") {
      auto it = req.headers.find("accept");
      // Kept so that a test can check which Accept header the package download sent; empty when
      // there was none.
      accept_seen_ = it == req.headers.end() ? "" : it->second;
      if (package_status_ != 200) {
        c.send_head(package_status_, "Nope", {}, 0);
        return;
      }
      c.send_head(200, "OK", {"Content-Type: application/octet-stream"}, package_.size());
      c.send(package_);
    } else {
      c.send_head(404, "Not Found", {}, 0);
    }
  }};
};

// The result has two layers: the outer one fails when the check itself fails, and the inner one is
// empty when there is nothing newer to install.
TEST_F(UpdateFlow, CheckComparesWithTheRunningVersion) {
  publish("1.2.1", "x", "version:1.2.1");
  auto same = check(settings_);
  ASSERT_TRUE(same) << same.error();
  EXPECT_FALSE(same->has_value());

  // An older release on the server is not offered as an update either.
  publish("1.2.0", "x", "version:1.2.0");
  EXPECT_FALSE(check(settings_)->has_value());

  publish("1.2.2", "x", "version:1.2.2");
  auto newer = check(settings_);
  ASSERT_TRUE(newer && newer->has_value());
  EXPECT_EQ((*newer)->version, "1.2.2");
  EXPECT_EQ((*newer)->notes, std::nullopt);

  // The longer base URL leads to a path the handler does not know. Its 404 has to surface as an
  // error, not as "no update".
  settings_.base_url = server_.url("/elsewhere");
  auto missing = check(settings_);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("404"), std::string::npos);
}

TEST_F(UpdateFlow, InstallReplacesTheExecutableWithTheSignedOne) {
  // The version is the third tab-separated field of the signed comment, so install has to find it
  // among the others.
  publish("1.2.2", "#!/bin/sh\necho 1.2.2\n", "timestamp:1\tfile:pkg.tar.gz\tversion:1.2.2", R"(,"notes":"n")");
  auto found = check(settings_);
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ((*found)->notes, "n");
  auto installed = install(settings_, **found);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(testing::read_file(executable_), "#!/bin/sh\necho 1.2.2\n");
  EXPECT_EQ(accept_seen_, "application/octet-stream");
}

TEST_F(UpdateFlow, RefusalsLeaveTheExecutableUntouched) {
  // arrange spoils one thing after a valid release has been published, and error is a fragment of
  // the message that refusal must give.
  struct Case {
    const char* name;
    std::function<void(UpdateFlow&)> arrange;
    const char* error;
  };
  // The tampered row flips one bit of the served package while the signature still covers the
  // intact file. In the older-version row the manifest says 1.2.2 but the signed comment says
  // 1.1.0, below the running 1.2.1, so the signed version must be the one that decides. The last
  // row signs its package correctly, so only the missing executable can stop it.
  const Case cases[] = {
      {"tampered package", [](UpdateFlow& f) { f.package_[f.package_.size() / 2] ^= 0x20; }, "signature is invalid"},
      {"signed by another key",
       [](UpdateFlow& f) {
         auto other = testing::make_keypair(f.dir_.path, "other");
         f.settings_.public_key = base64::encode(other.public_text());
       },
       "another key"},
      {"download status", [](UpdateFlow& f) { f.package_status_ = 404; }, "Download request failed with status: 404"},
      {"over the size cap", [](UpdateFlow& f) { f.settings_.net.max_bytes = 64; }, "larger than the limit"},
      {"signed for an older version", [](UpdateFlow& f) { f.publish("1.2.2", "#!/bin/sh\n", "version:1.1.0"); },
       "older than the running"},
      {"package without the executable",
       [](UpdateFlow& f) {
         testing::write_file(f.dir_.path / "pkg" / "other", "x");
         f.package_ = testing::tar_gz(f.dir_.path / "pkg", "other");
         testing::write_file(f.dir_.path / "package.tar.gz", f.package_);
         f.signature_ = base64::encode(testing::sign(f.key_, f.dir_.path / "package.tar.gz", "version:1.2.2"));
       },
       "does not contain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one fixture, so whatever an earlier arrange changed is put back first: release,
    // key, size cap and status.
    publish("1.2.2", "#!/bin/sh\necho new\n", "version:1.2.2");
    settings_.public_key = base64::encode(key_.public_text());
    settings_.net.max_bytes = 512ull << 20;
    package_status_ = 200;
    c.arrange(*this);
    // The release is built by hand, without check, and after arrange, so it carries the signature
    // that arrange may have replaced.
    Release release{"1.2.2", std::nullopt, std::nullopt, server_.url("/pkg.tar.gz"), signature_};
    auto result = install(settings_, release);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    EXPECT_EQ(testing::read_file(executable_), "old executable");
    // Only the executable may remain in the directory, so a refused install must not leave a
    // partial file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(install_dir_), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace veskora::update
