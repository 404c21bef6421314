// Accounts and sessions: register, login, logout, me, and the bearer-token
// check the other routes use.
#include "auth.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app.h"
#include "clock.h"
#include "crypto.h"
#include "veskora/text.h"

namespace veskora::server {
namespace {

using nlohmann::json;

// Measured in bytes, unlike the name limit below, which utf8_chars counts in characters. Register
// refuses a longer password; login skips the account lookup for one.
constexpr std::size_t kMaxPasswordBytes = 1024;
constexpr std::size_t kMaxNameChars = 100;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts as 1. Malformed text is counted, not refused.
std::size_t utf8_chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The cast matters where char is signed: bytes from 0x80 up would otherwise be negative, compare
// below 0x20 and make accented names look like control characters.
bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string trim(std::string_view s) { return std::string(text::trim_ascii_space(s)); }

// Parses a small JSON object body; every field the handler reads must be a
// string when present.
json object_body(const Request& req) {
  // The last argument turns exceptions off, so a syntax error comes back as a discarded value and
  // can be answered with a 400.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw HttpError{400, "malformed JSON body"};
  if (!body.is_object()) throw HttpError{400, "body must be a JSON object"};
  return body;
}

// A null field counts as absent. A required field may still be an empty string, so callers check
// the content themselves.
std::string string_field(const json& body, const char* key, bool required) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) {
    if (required) throw HttpError{400, std::string(key) + " is required"};
    return "";
  }
  if (!it->is_string()) throw HttpError{400, std::string(key) + " must be a string"};
  return it->get<std::string>();
}

json user_json(const User& u) { return json{{"name", u.name}, {"email", u.email}}; }

}  // namespace

std::string normalize_email(std::string_view email) {
  std::string e = trim(email);
  for (auto& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e;
}

bool plausible_email(std::string_view e) {
  if (e.size() < 3 || e.size() > 254 || has_control(e)) return false;
  auto at = e.find('@');
  // The index of '@' is also the length of the part before it, hence 1 to 64. The second find
  // refuses another '@'.
  if (at == std::string_view::npos || at == 0 || at > 64 || e.find('@', at + 1) != std::string_view::npos) return false;
  auto local = e.substr(0, at), domain = e.substr(at + 1);
  if (local.find_first_of(" \"(),:;<>[\\]") != std::string_view::npos) return false;
  if (domain.empty() || domain.find_first_of(" \"(),:;<>@[\\]") != std::string_view::npos) return false;
  auto dot = domain.find('.');
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.' || domain.find("..") != std::string_view::npos)
    return false;
  return true;
}

// Returns the user behind the bearer token or throws a 401. The length test must come before
// std::equal, which reads seven bytes of the header without checking its end.
User App::authenticate(const Request& req) {
  auto h = req.header("authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (h.size() <= kBearer.size() || !std::equal(kBearer.begin(), kBearer.end(), h.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      }))
    throw HttpError{401, "missing bearer token"};
  std::string token = trim(h.substr(kBearer.size()));
  // Our tokens are 43 base64url characters; anything else cannot match.
  if (token.size() != 43 ||
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos)
    throw HttpError{401, "invalid or expired session"};
  // The lookup uses the digest because issue_session stores only that, not the token itself.
  auto user = storage_->session_user(crypto::sha256(token), now_ms());
  if (!user) throw HttpError{401, "invalid or expired session"};
  return *user;
}

// The address limiter is asked first, and a refusal there leaves the account limiter untouched.
// Callers run this before any password hashing, so refused attempts stay cheap.
void App::limit_auth(const Request& req, const std::string& email) {
  // Accounts are keyed by a digest so that long made-up addresses cost the
  // limiter no more memory than real ones.
  if (!auth_by_address_.allow(req.client) || (!email.empty() && !auth_by_account_.allow(crypto::sha256(email))))
    throw HttpError{429, "email rate limit exceeded: too many attempts, try again later"};
}

Response App::issue_session(const User& user) {
  std::string token = crypto::new_token();
  auto now = now_ms();
  // The lifetime is in seconds and the clock in milliseconds: the default 2592000 becomes
  // 2592000000, which needs the 64-bit type.
  storage_->create_session(crypto::sha256(token), user.id, now, now + config_.token_ttl_s * 1000);
  Response r = Response::json(200, json{{"token", token}, {"user", user_json(user)}}.dump());
  r.set("Cache-Control", "no-store");
  return r;
}

Response App::auth_register(const Request& req) {
  json body = object_body(req);
  std::string email = normalize_email(string_field(body, "email", true));
  std::string password = string_field(body, "password", true);
  std::string name = trim(string_field(body, "name", false));
  limit_auth(req, email);
  if (!plausible_email(email)) throw HttpError{400, "Unable to validate email address: invalid format"};
  if (utf8_chars(password) < 6) throw HttpError{400, "Password should be at least 6 characters"};
  if (password.size() > kMaxPasswordBytes) throw HttpError{400, "Password should be at most 1024 bytes"};
  if (has_control(name)) throw HttpError{400, "name must not contain control characters"};
  if (utf8_chars(name) > kMaxNameChars) throw HttpError{400, "name should be at most 100 characters"};
  if (name.empty()) name = email.substr(0, email.find('@'));
  // Hash before looking at the table, so a taken address costs the same time.
  std::string hash = crypto::hash_password(password);
  auto user = storage_->create_user(email, name, hash, now_ms());
  if (!user) throw HttpError{409, "User already registered"};
  return issue_session(*user);
}

Response App::auth_login(const Request& req) {
  json body = object_body(req);
  std::string email = normalize_email(string_field(body, "email", true));
  std::string password = string_field(body, "password", true);
  limit_auth(req, email);
  std::optional<Credentials> cred;
  // An implausible address or oversized password leaves cred empty and ends in the same 400 as a
  // wrong password, without a database lookup.
  if (plausible_email(email) && password.size() <= kMaxPasswordBytes) cred = storage_->find_user(email);
  // Unknown accounts run a verification too, so timing does not tell them apart.
  bool ok = cred ? crypto::verify_password(cred->password_hash, password) : (crypto::verify_dummy(password), false);
  if (!ok) throw HttpError{400, "Invalid login credentials"};
  // Reading cred is valid here because ok can be true only when it holds a value.
  return issue_session(cred->user);
}

Response App::auth_logout(const Request& req) {
  // Throws unless the header starts with the seven bytes of "Bearer " and names a live session,
  // which makes the substr(7) below valid.
  authenticate(req);
  std::string token = trim(req.header("authorization").substr(7));
  storage_->delete_session(crypto::sha256(token));
  Response r;
  r.status = 204;
  return r;
}

Response App::auth_me(const Request& req) {
  User user = authenticate(req);
  Response r = Response::json(200, user_json(user).dump());
  r.set("Cache-Control", "no-store");
  return r;
}

}  // namespace veskora::server
