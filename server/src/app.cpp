#include "app.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "clock.h"
#include "compress.h"
#include "crypto.h"
#include "fetch_proxy.h"
#include "snapshot_body.h"
#include "static_files.h"

namespace veskora::server {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxPasswordBytes = 1024;
constexpr std::size_t kMaxNameChars = 100;

std::string error_body(const std::string& key, const std::string& message) {
  return json{{key, message}}.dump();
}

std::size_t utf8_chars(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Parses a small JSON object body; every field the handler reads must be a
// string when present.
json object_body(const Request& req) {
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) throw HttpError{400, "malformed JSON body"};
  if (!body.is_object()) throw HttpError{400, "body must be a JSON object"};
  return body;
}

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

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

bool percent_decode(std::string_view in, std::string& out, bool plus_is_space) {
  auto hex = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int a = hex(in[i + 1]), b = hex(in[i + 2]);
      if (a < 0 || b < 0) return false;
      out.push_back(static_cast<char>(a * 16 + b));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

bool query_param(std::string_view query, std::string_view name, std::string& out) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = part.find('=');
    std::string key;
    if (!percent_decode(part.substr(0, eq), key, true) || key != name) continue;
    return percent_decode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), out, true);
  }
  return false;
}

std::string normalize_email(std::string_view email) {
  std::string e = trim(email);
  for (auto& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e;
}

bool plausible_email(std::string_view e) {
  if (e.size() < 3 || e.size() > 254 || has_control(e)) return false;
  auto at = e.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 || e.find('@', at + 1) != std::string_view::npos)
    return false;
  auto local = e.substr(0, at), domain = e.substr(at + 1);
  if (local.find_first_of(" \"(),:;<>[\\]") != std::string_view::npos) return false;
  if (domain.empty() || domain.find_first_of(" \"(),:;<>@[\\]") != std::string_view::npos) return false;
  auto dot = domain.find('.');
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.' || domain.find("..") != std::string_view::npos)
    return false;
  return true;
}

App::App(Config config, std::unique_ptr<Storage> storage)
    : config_(std::move(config)),
      storage_(std::move(storage)),
      origins_(config_.effective_origins()),
      auth_by_address_(config_.auth_per_minute),
      auth_by_account_(config_.auth_per_minute),
      fetch_limit_(config_.fetch_per_minute),
      event_limit_(config_.event_per_minute) {}

void App::set_bound_port(std::uint16_t port) {
  config_.listen_port = port;
  origins_ = config_.effective_origins();
}

std::size_t App::body_limit(const std::string& method, const std::string& path) const {
  if (method == "PUT" && path == "/api/snapshot") return config_.max_snapshot_bytes;
  if (path == "/event") return config_.max_event_bytes;
  return config_.max_json_bytes;
}

App::Lane App::lane(const Request& req) const { return req.path == "/fetch" ? Lane::fetch : Lane::worker; }

bool App::origin_allowed(std::string_view origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

void App::add_cors(const Request& req, Response& res) const {
  auto origin = req.header("origin");
  if (origin.empty() || !origin_allowed(origin)) return;
  res.set("Access-Control-Allow-Origin", std::string(origin));
  res.set("Access-Control-Expose-Headers", "X-Final-Url, Content-Type, Retry-After");
  res.set("Vary", "Origin");
}

Response App::handle(const Request& req) {
  Response res;
  bool fetch = req.path == "/fetch";
  try {
    res = dispatch(req);
  } catch (const HttpError& e) {
    res = Response::json(e.status, error_body(fetch ? "message" : "error", e.message));
    if (e.status == 429) res.set("Retry-After", "60");
  } catch (const StorageError& e) {
    std::fprintf(stderr, "{\"level\":\"error\",\"msg\":\"storage failure\",\"path\":\"%s\"}\n",
                 req.path.size() < 200 ? req.path.c_str() : "(long)");
    res = Response::json(503, error_body(fetch ? "message" : "error", "storage unavailable, try again later"));
  } catch (const std::exception& e) {
    res = Response::json(500, error_body(fetch ? "message" : "error", "internal error"));
  }
  add_cors(req, res);
  return res;
}

Response App::dispatch(const Request& req) {
  const std::string& p = req.path;
  const std::string& m = req.method;

  if (m == "OPTIONS") {
    auto origin = req.header("origin");
    if (origin.empty() || !origin_allowed(origin)) throw HttpError{403, "origin not allowed"};
    Response r;
    r.status = 204;
    r.set("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, DELETE, OPTIONS");
    r.set("Access-Control-Allow-Headers", "Authorization, Content-Type");
    r.set("Access-Control-Max-Age", "600");
    return r;
  }

  struct Entry {
    const char* method;
    const char* path;
    Response (App::*fn)(const Request&);
  };
  static const Entry routes[] = {
      {"POST", "/api/auth/register", &App::auth_register},
      {"POST", "/api/auth/login", &App::auth_login},
      {"POST", "/api/auth/logout", &App::auth_logout},
      {"GET", "/api/auth/me", &App::auth_me},
      {"GET", "/api/snapshot", &App::snapshot_get},
      {"PUT", "/api/snapshot", &App::snapshot_put},
      {"DELETE", "/api/snapshot", &App::snapshot_delete},
      {"POST", "/event", &App::event_post},
      {"GET", "/fetch", &App::fetch_get},
      {"GET", "/config.js", &App::web_config},
  };
  std::string allow;
  for (const auto& r : routes) {
    if (p != r.path) continue;
    if (m == r.method) return (this->*r.fn)(req);
    allow += allow.empty() ? r.method : std::string(", ") + r.method;
  }
  if (!allow.empty()) {
    Response r = Response::json(405, error_body(p == "/fetch" ? "message" : "error", "method not allowed"));
    r.set("Allow", allow);
    return r;
  }
  if (p == "/healthz" && (m == "GET" || m == "HEAD")) return Response::json(200, R"({"status":"ok"})");
  if (starts_with(p, "/api/")) throw HttpError{404, "not found"};

  bool get = m == "GET" || m == "HEAD";
  if (starts_with(p, "/updates/")) {
    if (!get) throw HttpError{405, "method not allowed"};
    if (config_.releases_dir.empty()) throw HttpError{404, "no update feed configured"};
    return serve_release(config_.releases_dir, p.substr(std::string_view("/updates/").size()));
  }
  if (!config_.web_dir.empty()) {
    if (!get) throw HttpError{405, "method not allowed"};
    return serve_web(config_.web_dir, p);
  }
  throw HttpError{404, "not found"};
}

User App::authenticate(const Request& req) {
  auto h = req.header("authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (h.size() <= kBearer.size() || !std::equal(kBearer.begin(), kBearer.end(), h.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      }))
    throw HttpError{401, "missing bearer token"};
  std::string token = trim(h.substr(kBearer.size()));
  // Our tokens are 43 base64url characters; anything else cannot match.
  if (token.size() != 43 || token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
                                std::string::npos)
    throw HttpError{401, "invalid or expired session"};
  auto user = storage_->session_user(crypto::sha256(token), now_ms());
  if (!user) throw HttpError{401, "invalid or expired session"};
  return *user;
}

void App::limit_auth(const Request& req, const std::string& email) {
  // Accounts are keyed by a digest so that long made-up addresses cost the
  // limiter no more memory than real ones.
  if (!auth_by_address_.allow(req.client) || (!email.empty() && !auth_by_account_.allow(crypto::sha256(email))))
    throw HttpError{429, "email rate limit exceeded: too many attempts, try again later"};
}

Response App::issue_session(const User& user) {
  std::string token = crypto::new_token();
  auto now = now_ms();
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
  if (plausible_email(email) && password.size() <= kMaxPasswordBytes) cred = storage_->find_user(email);
  // Unknown accounts run a verification too, so timing does not tell them apart.
  bool ok = cred ? crypto::verify_password(cred->password_hash, password) : (crypto::verify_dummy(password), false);
  if (!ok) throw HttpError{400, "Invalid login credentials"};
  return issue_session(cred->user);
}

Response App::auth_logout(const Request& req) {
  User user = authenticate(req);
  (void)user;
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

namespace {
std::shared_ptr<const std::string> snapshot_answer(std::string_view data, std::int64_t updated_ms) {
  auto body = std::make_shared<std::string>();
  body->reserve(data.size() + 64);
  *body += "{\"data\":";
  *body += data;
  *body += ",\"updated_at\":\"" + iso8601_ms(updated_ms) + "\"}";
  return body;
}
constexpr std::size_t kSnapshotCacheBytes = 256u << 20;
}  // namespace

std::shared_ptr<const std::string> App::cached_snapshot(std::int64_t user_id, std::int64_t version) {
  std::lock_guard lock(cache_mu_);
  auto it = cache_.find(user_id);
  return it != cache_.end() && it->second.version == version ? it->second.body : nullptr;
}

void App::cache_snapshot(std::int64_t user_id, std::int64_t version, std::shared_ptr<const std::string> body) {
  std::lock_guard lock(cache_mu_);
  auto& slot = cache_[user_id];
  // Uploads of one account can finish out of order; keep the newest.
  if (slot.body && slot.version > version) return;
  if (slot.body) cache_bytes_ -= slot.body->size();
  if (body->size() > kSnapshotCacheBytes / 4) {
    cache_.erase(user_id);
    return;
  }
  while (cache_bytes_ + body->size() > kSnapshotCacheBytes && !cache_.empty()) {
    auto victim = cache_.begin();
    if (victim->first == user_id) {
      if (cache_.size() == 1) break;
      victim = std::next(victim);
    }
    if (victim->second.body) cache_bytes_ -= victim->second.body->size();
    cache_.erase(victim);
  }
  auto& entry = cache_[user_id];
  entry.version = version;
  entry.body = std::move(body);
  cache_bytes_ += entry.body->size();
}

void App::forget_snapshot(std::int64_t user_id) {
  std::lock_guard lock(cache_mu_);
  auto it = cache_.find(user_id);
  if (it == cache_.end()) return;
  if (it->second.body) cache_bytes_ -= it->second.body->size();
  cache_.erase(it);
}

Response App::snapshot_get(const Request& req) {
  User user = authenticate(req);
  Response r = Response::json(200, "");
  r.set("Cache-Control", "no-store");
  if (user.current_version == 0) {
    r.body = R"({"data":null,"updated_at":null})";
    return r;
  }
  if (auto hit = cached_snapshot(user.id, user.current_version)) {
    r.shared = std::move(hit);
    return r;
  }
  auto snap = storage_->get_snapshot(user.id);
  if (!snap) {
    r.body = R"({"data":null,"updated_at":null})";
    return r;
  }
  r.shared = snapshot_answer(unpack_snapshot(snap->data), snap->updated_ms);
  cache_snapshot(user.id, snap->version, r.shared);
  return r;
}

Response App::snapshot_put(const Request& req) {
  User user = authenticate(req);
  SnapshotBody parsed = parse_snapshot_body(req.body);
  if (!parsed.ok) throw HttpError{400, "invalid snapshot: " + parsed.error};
  SnapshotStamp stamp =
      storage_->put_snapshot(user.id, pack_snapshot(parsed.data), now_ms(), config_.history_versions);
  // The next GET, usually from another device, is answered from memory.
  cache_snapshot(user.id, stamp.version, snapshot_answer(parsed.data, stamp.updated_ms));
  return Response::json(200, json{{"updated_at", iso8601_ms(stamp.updated_ms)}}.dump());
}

Response App::snapshot_delete(const Request& req) {
  User user = authenticate(req);
  storage_->delete_snapshot(user.id, config_.history_versions);
  forget_snapshot(user.id);
  Response r;
  r.status = 204;
  return r;
}

Response App::event_post(const Request& req) {
  std::string type(req.header("content-type"));
  type = normalize_email(type.substr(0, type.find(';')));  // lower-cased, trimmed media type
  if (type != "text/plain" && type != "application/json")
    throw HttpError{415, "events are sent as text/plain or application/json"};
  if (!event_limit_.allow(req.client)) throw HttpError{429, "rate limit exceeded"};
  if (!is_valid_json(req.body)) throw HttpError{400, "malformed JSON body"};
  json ev = json::parse(req.body, nullptr, false);
  if (!ev.is_object()) throw HttpError{400, "event must be a JSON object"};
  auto t = ev.find("event_type");
  if (t == ev.end() || !t->is_string() || t->get<std::string>().empty() || t->get<std::string>().size() > 64)
    throw HttpError{400, "event_type must be a non-empty string"};
  for (const char* key : {"user_id", "anonymous_id", "session_id", "site", "referrer"}) {
    auto it = ev.find(key);
    if (it != ev.end() && !it->is_null() && !it->is_string()) throw HttpError{400, std::string(key) + " must be a string"};
  }
  auto md = ev.find("metadata");
  if (md != ev.end() && !md->is_null() && !md->is_object()) throw HttpError{400, "metadata must be an object"};
  storage_->add_event(req.body, now_ms());
  Response r;
  r.status = 204;
  return r;
}

Response App::fetch_get(const Request& req) {
  std::string url;
  if (!query_param(req.query, "url", url) || trim(url).empty()) throw HttpError{400, "url is required"};
  if (!fetch_limit_.allow(req.client)) throw HttpError{429, "rate limit exceeded: too many fetches, try again later"};
  FetchLimits limits;
  limits.loopback_ports = config_.test_fetch_loopback_ports;
  return fetch_page(trim(url), limits);
}

}  // namespace veskora::server
