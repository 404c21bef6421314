// The client contract end to end, on each back end: accounts, sessions, the
// snapshot and its history, usage events, and input meant to break them.
#include <nlohmann/json.hpp>
#include <regex>

#include "backend.h"

using nlohmann::json;
using vt::http;

namespace {

// Tests start a server process through the fixture, sign up an account, and pass the returned
// token through bearer() on later requests. Results are checked from outside, by status codes,
// JSON bodies and, for the history, the server's own command line run on the same storage flags.
// Several tests loop over a table of Case rows and add the request to the failure message, so a
// failing row can be told apart. ASSERT guards steps that later lines depend on; EXPECT lets the
// test go on. The suite is registered for both back ends at the end.
std::string bearer(const std::string& token) { return "Authorization: Bearer " + token; }

// Gives an empty string for a body that is not JSON, not an object or has no error string, so a
// nonempty result proves a readable error. Parsing runs with exceptions off, so a bad body fails
// an expectation instead of ending the test.
std::string error_of(const vt::HttpResult& r) {
  auto j = json::parse(r.body, nullptr, false);
  return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, which UTF-8 bytes can be when char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class Contract : public BackendTest {};

TEST_P(Contract, AccountAndSnapshotLifecycle) {
  START_SERVER(s);
  auto b = s->base();
  auto reg =
      http("POST", b + "/api/auth/register", R"({"email":"  Ann@Example.COM ","password":"secret-pw","name":"Ann"})");
  ASSERT_EQ(reg.status, 200) << reg.body;
  auto rj = json::parse(reg.body);
  std::string token = rj["token"];
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(rj["user"], json({{"name", "Ann"}, {"email", "ann@example.com"}}));

  auto me = http("GET", b + "/api/auth/me", "", {bearer(token)});
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(json::parse(me.body), json({{"name", "Ann"}, {"email", "ann@example.com"}}));

  auto empty = http("GET", b + "/api/snapshot", "", {bearer(token)});
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(json::parse(empty.body)["data"], nullptr);

  // Stored as received: key order, spacing and escapes survive.
  std::string data =
      R"({"version":1, "user":{"name":"Ann","email":"","avatar":"A"},"projects":[],)"
      R"("notes":[{"id":"n1","title":"caf\u00e9 \"quoted\"","content":"中文"}],"inboxItems":[],"reviewCards":[]})";
  auto put = http("PUT", b + "/api/snapshot", "{\"data\":" + data + "}", {bearer(token)});
  ASSERT_EQ(put.status, 200) << put.body;
  auto got = http("GET", b + "/api/snapshot", "", {bearer(token)});
  ASSERT_EQ(got.status, 200);
  std::string updated = json::parse(got.body)["updated_at"];
  // The fixed-width UTC form makes comparing two stamps as strings the same as comparing times,
  // which the check after the second upload relies on.
  EXPECT_TRUE(std::regex_match(updated, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << updated;
  EXPECT_EQ(got.body, "{\"data\":" + data + ",\"updated_at\":\"" + updated + "\"}");

  // A second upload is stamped later and replaces the first.
  auto put2 = http("PUT", b + "/api/snapshot", "{\"data\":" + vt::snapshot_json(2) + "}", {bearer(token)});
  ASSERT_EQ(put2.status, 200);
  auto got2 = json::parse(http("GET", b + "/api/snapshot", "", {bearer(token)}).body);
  EXPECT_EQ(got2["data"], json::parse(vt::snapshot_json(2)));
  // Strictly greater even if both uploads fall in one millisecond; the SQLite back end makes sure
  // by stamping at least one past the last.
  EXPECT_GT(got2["updated_at"].get<std::string>(), updated);

  auto del = http("DELETE", b + "/api/snapshot", "", {bearer(token)});
  EXPECT_TRUE(del.status >= 200 && del.status < 300);
  EXPECT_EQ(json::parse(http("GET", b + "/api/snapshot", "", {bearer(token)}).body)["data"], nullptr);

  // A second device signs in, then the first signs out: only its token dies.
  auto login = http("POST", b + "/api/auth/login", R"({"email":"ANN@example.com","password":"secret-pw"})");
  ASSERT_EQ(login.status, 200);
  std::string token2 = json::parse(login.body)["token"];
  EXPECT_NE(token2, token);
  EXPECT_EQ(http("POST", b + "/api/auth/logout", "", {bearer(token)}).status / 100, 2);
  EXPECT_EQ(http("GET", b + "/api/auth/me", "", {bearer(token)}).status, 401);
  EXPECT_EQ(http("GET", b + "/api/snapshot", "", {bearer(token)}).status, 401);
  EXPECT_EQ(http("GET", b + "/api/auth/me", "", {bearer(token2)}).status, 200);
}

TEST_P(Contract, AuthErrorsCarryTheTextsTheClientMaps) {
  START_SERVER(s, {"--auth-rate", "100"});
  auto b = s->base();
  vt::register_user(b, "taken@example.com", "right-pw");
  // A wrong password, an unknown address and a malformed one must all give the same status and
  // text, so the answer does not tell which accounts exist. The taken address is sent with a space
  // and capitals to show that duplicates are found after clean-up. The second short password has
  // four characters in 12 bytes, which a byte count would let through.
  struct Case {
    const char* path;
    std::string body;
    int status;
    std::vector<std::string> must_contain;  // in the lower-cased error text
  } cases[] = {
      {"/api/auth/login", R"({"email":"taken@example.com","password":"wrong-pw"})", 400, {"invalid login credentials"}},
      {"/api/auth/login",
       R"({"email":"nobody@example.com","password":"right-pw"})",
       400,
       {"invalid login credentials"}},
      {"/api/auth/login", R"({"email":"not-an-address","password":"right-pw"})", 400, {"invalid login credentials"}},
      {"/api/auth/register",
       R"({"email":" TAKEN@example.com","password":"another-pw","name":"x"})",
       409,
       {"already registered"}},
      {"/api/auth/register",
       R"({"email":"new@example.com","password":"12345","name":"x"})",
       400,
       {"password should be at least 6 characters"}},
      {"/api/auth/register",
       R"({"email":"new@example.com","password":"密码很短","name":"x"})",
       400,
       {"password should be at least"}},
      {"/api/auth/register",
       R"({"email":"no-at-sign","password":"long-enough","name":"x"})",
       400,
       {"email address", "invalid"}},
      {"/api/auth/register",
       R"({"email":"a@b@c.com","password":"long-enough","name":"x"})",
       400,
       {"email address", "invalid"}},
      {"/api/auth/register",
       R"({"email":"x@example.com","password":")" + std::string(1025, 'p') + R"(","name":"x"})",
       400,
       {"password"}},
      {"/api/auth/register",
       R"({"email":"x@example.com","password":"long-enough","name":")" + std::string(101, 'n') + R"("})",
       400,
       {"name"}},
  };
  for (const auto& c : cases) {
    auto r = http("POST", b + c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
    // Only fragments are compared, in lower case, so the wording around them can change without
    // breaking the test.
    for (const auto& part : c.must_contain)
      EXPECT_NE(lower(error_of(r)).find(part), std::string::npos) << c.body << " -> " << r.body;
  }
  // The six-character minimum counts characters, not bytes.
  EXPECT_EQ(http("POST", b + "/api/auth/register", R"({"email":"cjk@example.com","password":"六个字的密码"})").status,
            200);
}

TEST_P(Contract, HostileInputIsRefusedCleanly) {
  START_SERVER(s, {"--max-snapshot-bytes", "4096"});
  auto b = s->base();
  std::string token = vt::register_user(b, "owner@example.com");
  // auth tells whether the valid token is sent. The rows go from broken JSON through wrong types
  // and missing fields to snapshots that are no object or lack parts; the one valid snapshot goes
  // without a token, so its 401 can only come from that. The last two tell an unknown path, 404,
  // from a known path with a wrong method, 405.
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    bool auth;
    int status;
  } cases[] = {
      {"POST", "/api/auth/login", "{not json", false, 400},
      {"POST", "/api/auth/login", "[]", false, 400},
      {"POST", "/api/auth/login", R"({"email":5,"password":"x"})", false, 400},
      {"POST", "/api/auth/login", R"({"email":"owner@example.com","password":["secret-pw"]})", false, 400},
      {"POST", "/api/auth/login", R"({"email":"owner@example.com"})", false, 400},
      {"POST", "/api/auth/register", R"({"email":"a@b.com","password":"secret-pw","name":{"x":1}})", false, 400},
      {"POST", "/api/auth/register", R"({"email":"a@b.com","password":"secret-pw","name":"a\u0000b"})", false, 400},
      {"PUT", "/api/snapshot", "{\"data\":", true, 400},
      {"PUT", "/api/snapshot", R"({"data":[]})", true, 400},
      {"PUT", "/api/snapshot", R"({"data":{"version":1}})", true, 400},
      {"PUT", "/api/snapshot", "{\"data\":" + vt::snapshot_json(1, 5000) + "}", true, 413},
      {"PUT", "/api/snapshot", "{\"data\":" + vt::snapshot_json(1) + "}", false, 401},
      {"GET", "/api/nothing-here", "", true, 404},
      {"DELETE", "/api/auth/me", "", true, 405},
  };
  for (const auto& c : cases) {
    std::vector<std::string> h;
    if (c.auth) h.push_back(bearer(token));
    auto r = http(c.method, b + c.path, c.body, h);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80) << " -> " << r.body;
    EXPECT_FALSE(error_of(r).empty()) << r.body;
  }
  // Nothing of that reached the stored copy.
  EXPECT_EQ(json::parse(http("GET", b + "/api/snapshot", "", {bearer(token)}).body)["data"], nullptr);
}

TEST_P(Contract, TokensThatAreMissingForgedOrRevokedGet401) {
  START_SERVER(s);
  auto b = s->base();
  std::string token = vt::register_user(b, "t@example.com");
  // A second login gives a token to revoke while the first stays valid. It relies on register_user
  // signing up with secret-pw when no password is given.
  std::string revoked = json::parse(
      http("POST", b + "/api/auth/login", R"({"email":"t@example.com","password":"secret-pw"})").body)["token"];
  ASSERT_EQ(http("POST", b + "/api/auth/logout", "", {bearer(revoked)}).status / 100, 2);
  std::string forged = token;
  // Swaps one character for a different one whatever it was, so the length stays right and only
  // the value is wrong.
  forged[10] = forged[10] == 'A' ? 'B' : 'A';
  // Besides the plain cases, a valid token with one more character must fail, which shows the
  // match is not on a prefix, and 4000 characters must give 401 rather than another error.
  const std::vector<std::vector<std::string>> headers = {
      {},
      {"Authorization: Bearer"},
      {"Authorization: Basic dTpw"},
      {bearer(forged)},
      {bearer(revoked)},
      {bearer(token + "x")},
      {bearer("' OR '1'='1")},
      {"Authorization: Bearer " + std::string(4000, 'A')},
  };
  for (const auto& h : headers)
    for (const char* path : {"/api/auth/me", "/api/snapshot"}) {
      auto r = http("GET", b + path, "", h);
      EXPECT_EQ(r.status, 401) << (h.empty() ? "(none)" : h[0].substr(0, 60)) << " " << path;
      EXPECT_FALSE(error_of(r).empty());
    }
  // The real token still works with the header name and scheme in lower case, so the refusals
  // above come from the tokens sent and not from a dead session.
  EXPECT_EQ(http("GET", b + "/api/auth/me", "", {"authorization: bearer " + token}).status, 200);
}

TEST_P(Contract, SqlMetacharactersAreJustText) {
  START_SERVER(s);
  auto b = s->base();
  // Holds a quote, the LIKE wildcards and a comment mark; the name adds the placeholder forms $1
  // of PostgreSQL and ?1 of SQLite. Text like this pasted into a statement would break it or
  // change its meaning.
  const std::string email = "o'brien%_--@example.com";
  const std::string name = "Robert'); DROP TABLE users;-- \\ %_ $1 ?1";
  const std::string password = "pw' OR '1'='1'; --";
  auto reg =
      http("POST", b + "/api/auth/register", json{{"email", email}, {"password", password}, {"name", name}}.dump());
  ASSERT_EQ(reg.status, 200) << reg.body;
  std::string token = json::parse(reg.body)["token"];
  EXPECT_EQ(json::parse(http("GET", b + "/api/auth/me", "", {bearer(token)}).body),
            json({{"email", email}, {"name", name}}));
  std::string data = R"({"version":1,"projects":[{"name":"'; DELETE FROM snapshot_versions; --"}],)"
                     R"("notes":[],"inboxItems":[],"reviewCards":[]})";
  ASSERT_EQ(http("PUT", b + "/api/snapshot", "{\"data\":" + data + "}", {bearer(token)}).status, 200);
  EXPECT_EQ(json::parse(http("GET", b + "/api/snapshot", "", {bearer(token)}).body)["data"], json::parse(data));
  // A wildcard-looking address matches nothing else, and the right password still works.
  EXPECT_EQ(http("POST", b + "/api/auth/login", json{{"email", "%@example.com"}, {"password", password}}.dump()).status,
            400);
  EXPECT_EQ(http("POST", b + "/api/auth/login", json{{"email", email}, {"password", "' OR '1'='1"}}.dump()).status,
            400);
  EXPECT_EQ(http("POST", b + "/api/auth/login", json{{"email", email}, {"password", password}}.dump()).status, 200);
  vt::register_user(b, "other@example.com");
}

TEST_P(Contract, AccountsNeverSeeEachOthersSnapshots) {
  START_SERVER(s);
  auto b = s->base();
  std::string a = vt::register_user(b, "a@example.com"), c = vt::register_user(b, "c@example.com");
  ASSERT_EQ(http("PUT", b + "/api/snapshot", "{\"data\":" + vt::snapshot_json(1) + "}", {bearer(a)}).status, 200);
  EXPECT_EQ(json::parse(http("GET", b + "/api/snapshot", "", {bearer(c)}).body)["data"], nullptr);
  // The second account has nothing stored; what counts is that the first one's copy survives this
  // call.
  http("DELETE", b + "/api/snapshot", "", {bearer(c)});
  EXPECT_EQ(json::parse(http("GET", b + "/api/snapshot", "", {bearer(a)}).body)["data"],
            json::parse(vt::snapshot_json(1)));
}

TEST_P(Contract, HistoryKeepsReplacedAndDeletedVersionsAndRestores) {
  START_SERVER(s, {"--history", "3"});
  auto b = s->base();
  std::string t = vt::register_user(b, "h@example.com");
  // With history 3 the SQLite back end holds the current row and three older ones, so after five
  // uploads versions 2 to 5 remain; the delete leaves no current row and trims that to 3, 4 and 5.
  for (int i = 1; i <= 5; ++i)
    ASSERT_EQ(http("PUT", b + "/api/snapshot", "{\"data\":" + vt::snapshot_json(i) + "}", {bearer(t)}).status, 200);
  ASSERT_EQ(http("DELETE", b + "/api/snapshot", "", {bearer(t)}).status / 100, 2);

  // The same directory and database address as the running server, so the commands below work on
  // its store.
  auto storage = storage_args();
  std::vector<std::string> list = {"snapshot", "list", "--email", "H@example.com"};
  list.insert(list.end(), storage.begin(), storage.end());
  int code = -1;
  std::string out = vt::run_server_command(list, &code);
  ASSERT_EQ(code, 0) << out;
  // Retention 3, nothing current after the delete: versions 5, 4, 3 remain.
  std::vector<std::string> ids;
  std::regex row(R"((\d+)\s+\S+Z\s+\d+\s+(current|history))");
  for (std::sregex_iterator it(out.begin(), out.end(), row), end; it != end; ++it) {
    EXPECT_EQ((*it)[2], "history");
    ids.push_back((*it)[1]);
  }
  ASSERT_EQ(ids.size(), 3u) << out;

  // Restore the oldest kept one (marker 3): it becomes current, newly stamped.
  std::vector<std::string> restore = {"snapshot", "restore", "--email", "h@example.com", "--version", ids.back()};
  restore.insert(restore.end(), storage.begin(), storage.end());
  out = vt::run_server_command(restore, &code);
  ASSERT_EQ(code, 0) << out;
  // The server kept running while another process restored, so it must notice a change it did not
  // make.
  auto got = json::parse(http("GET", b + "/api/snapshot", "", {bearer(t)}).body);
  EXPECT_EQ(got["data"], json::parse(vt::snapshot_json(3)));

  // Index 5 is the version and index 3 the address in the restore arguments; an unknown value for
  // either must give a nonzero exit code.
  restore[5] = "999999";
  vt::run_server_command(restore, &code);
  EXPECT_NE(code, 0);
  restore[3] = "nobody@example.com";
  vt::run_server_command(restore, &code);
  EXPECT_NE(code, 0);
}

TEST_P(Contract, UsageEventsInBothBodyTypes) {
  START_SERVER(s);
  auto b = s->base();
  std::string ev = R"({"event_type":"page_view","user_id":null,"anonymous_id":"a","session_id":"s","site":"web",)"
                   R"("metadata":{"path":"/"},"referrer":null})";
  // No token is sent: events need no sign-in. A charset parameter on text/plain is accepted, while
  // a form type is refused even with a valid body. [1,2] is valid JSON but no object, so it gets
  // 400.
  struct Case {
    std::string type;
    std::string body;
    int status;
  } cases[] = {
      {"text/plain;charset=UTF-8", ev, 204},
      {"application/json", ev, 204},
      {"application/x-www-form-urlencoded", ev, 415},
      {"text/plain", "{\"event_type\":", 400},
      {"text/plain", "[1,2]", 400},
      {"text/plain", R"({"event_type":7})", 400},
      {"text/plain", R"({"event_type":"x","metadata":"str"})", 400},
      {"text/plain", R"({"event_type":"x","metadata":{"pad":")" + std::string(17000, 'p') + "\"}}", 413},
  };
  for (const auto& c : cases) {
    auto r = http("POST", b + "/event", c.body, {"Content-Type: " + c.type});
    EXPECT_EQ(r.status, c.status) << c.type << " " << c.body.substr(0, 60) << " -> " << r.body;
  }
}

TEST_P(Contract, TwoServersOnOneStoreNeverServeAStaleCopy) {
  START_SERVER(a);
  // Uses the same directory and database address as the first. No null check is needed, as
  // START_SERVER has already skipped the test if the storage is absent.
  auto b = start();
  std::string token = vt::register_user(a->base(), "two@example.com");
  auto put = [&](vt::ServerProcess& s, int marker) {
    ASSERT_EQ(
        http("PUT", s.base() + "/api/snapshot", "{\"data\":" + vt::snapshot_json(marker) + "}", {bearer(token)}).status,
        200);
  };
  auto current = [&](vt::ServerProcess& s) {
    return json::parse(http("GET", s.base() + "/api/snapshot", "", {bearer(token)}).body)["data"];
  };
  put(*a, 1);
  EXPECT_EQ(current(*b), json::parse(vt::snapshot_json(1)));
  // Makes the first server read version 1 before the second replaces it, so a copy it kept would
  // show up as stale below.
  EXPECT_EQ(current(*a), json::parse(vt::snapshot_json(1)));
  put(*b, 2);
  EXPECT_EQ(current(*a), json::parse(vt::snapshot_json(2))) << "a must not answer from its memory of version 1";
  ASSERT_EQ(http("DELETE", b->base() + "/api/snapshot", "", {bearer(token)}).status / 100, 2);
  EXPECT_EQ(current(*a), nullptr);
}

// The values must match what storage_args() tests for: a name other than postgres runs on SQLite.
// backend_name puts them in the test names in place of an index.
INSTANTIATE_TEST_SUITE_P(Storage, Contract, ::testing::Values("sqlite", "postgres"), backend_name);

}  // namespace
