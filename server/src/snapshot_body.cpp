/*
 * Checks JSON in one forward pass over a string_view. A Scanner holds the input and one read
 * position; its parsing methods move that position forward and throw Fail at the first error.
 * parse_snapshot_body walks the outer object, hands the "data" value to snapshot() and notes the
 * positions before and after it, while is_valid_json runs value() on the whole text. Both catch
 * Fail, so callers get a result instead of that exception. The data view points into the caller's
 * buffer, which must outlive it.
 */
#include "snapshot_body.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace veskora::server {
namespace {

// Limits the recursion of value(), and so the stack that input can use. The outermost value has
// depth 0 and the test is depth > 512, so 513 nested empty arrays pass, but a number inside the
// innermost one fails.
constexpr int kMaxDepth = 512;

struct Fail {
  std::string message;
};

// Characters that need no attention inside a string: printable ASCII other
// than the quote and the backslash.
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  void ws() {
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
      ++p_;
    }
  }
  bool at_end() const { return p_ >= s_.size(); }
  // Gives the zero character at the end of input, so callers can test a character without a bounds
  // check. A real zero byte looks the same here, which is why the end itself is tested with
  // at_end().
  char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
  std::size_t pos() const { return p_; }
  [[noreturn]] void fail(const char* what) const { throw Fail{what}; }

  void expect(char c) {
    if (peek() != c) fail("malformed JSON");
    ++p_;
  }

  // Reads a string token; returns its decoded text when want is set.
  void string(std::string* want) {
    expect('"');
    while (true) {
      if (!want) {  // the common case: skip plain characters in a tight loop
        while (p_ < s_.size() && kPlain[static_cast<unsigned char>(s_[p_])]) ++p_;
      }
      if (p_ >= s_.size()) fail("malformed JSON: unterminated string");
      unsigned char c = static_cast<unsigned char>(s_[p_]);
      if (c == '"') {
        ++p_;
        return;
      }
      if (c < 0x20) fail("malformed JSON: control character in string");
      if (c == '\\') {
        ++p_;
        // If the input ends after the backslash, peek() gives the zero character, p_ moves past
        // the end, and the default branch fails before anything reads there.
        char e = peek();
        ++p_;
        switch (e) {
          case '"':
          case '\\':
          case '/':
            if (want) want->push_back(e);
            break;
          case 'b':
            if (want) want->push_back('\b');
            break;
          case 'f':
            if (want) want->push_back('\f');
            break;
          case 'n':
            if (want) want->push_back('\n');
            break;
          case 'r':
            if (want) want->push_back('\r');
            break;
          case 't':
            if (want) want->push_back('\t');
            break;
          case 'u': {
            unsigned cp = hex4();
            // A high surrogate followed by another escape may form a pair: D83D and DE00 give
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second escape is not a low
            // surrogate, p_ goes back so that it is read on its own.
            if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(p_, 2) == "\\u") {
              std::size_t save = p_;
              p_ += 2;
              unsigned lo = hex4();
              if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              else p_ = save;
            }
            if (want) append_utf8(*want, cp);
            break;
          }
          default: fail("malformed JSON: bad escape");
        }
        continue;
      }
      // Reached only with want set; without it the loop above has already skipped these
      // characters.
      if (c < 0x80) {
        if (want) want->push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      std::size_t n = utf8_length(c);
      std::size_t start = p_;
      ++p_;
      for (std::size_t i = 1; i < n; ++i, ++p_)
        if (p_ >= s_.size() || (static_cast<unsigned char>(s_[p_]) & 0xC0) != 0x80) fail("invalid UTF-8");
      unsigned char c1 = static_cast<unsigned char>(s_[start + 1]);
      // The lead byte alone does not settle validity: E0 or F0 with a low second byte is an
      // overlong form, ED from A0 up is a surrogate, and F4 from 90 up lies beyond U+10FFFF.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 >= 0x90))
        fail("invalid UTF-8");
      if (want) want->append(s_.substr(start, n));
    }
  }

  // Returns the number's value when it is exactly representable enough to
  // compare; only used for "version".
  double number() {
    // value() also calls this just to step over a number and ignores the result.
    std::size_t start = p_;
    if (peek() == '-') ++p_;
    // After a leading 0 no further integer digit is taken, so in 01 the 1 is left over and the
    // caller rejects it.
    if (peek() == '0') {
      ++p_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (isdigit(peek())) ++p_;
    } else {
      fail("malformed JSON");
    }
    if (peek() == '.') {
      ++p_;
      if (!isdigit(peek())) fail("malformed JSON: bad number");
      while (isdigit(peek())) ++p_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++p_;
      if (peek() == '+' || peek() == '-') ++p_;
      if (!isdigit(peek())) fail("malformed JSON: bad number");
      while (isdigit(peek())) ++p_;
    }
    // strtod needs a terminated string, which a view into the body does not give, hence the copy.
    std::string tok(s_.substr(start, p_ - start));
    return std::strtod(tok.c_str(), nullptr);
  }

  void literal(const char* word) {
    std::size_t n = std::strlen(word);
    if (s_.substr(p_, n) != word) fail("malformed JSON");
    p_ += n;
  }

  // Any JSON value.
  void value(int depth) {
    if (depth > kMaxDepth) fail("JSON nested too deeply");
    ws();
    switch (peek()) {
      case '{': {
        ++p_;
        ws();
        if (peek() == '}') {
          ++p_;
          return;
        }
        // A comma leads back to string(), which demands a quote, so a trailing comma before the
        // brace fails.
        while (true) {
          ws();
          string(nullptr);
          ws();
          expect(':');
          value(depth + 1);
          ws();
          if (peek() == ',') {
            ++p_;
            continue;
          }
          expect('}');
          return;
        }
      }
      case '[': {
        ++p_;
        ws();
        if (peek() == ']') {
          ++p_;
          return;
        }
        while (true) {
          value(depth + 1);
          ws();
          if (peek() == ',') {
            ++p_;
            continue;
          }
          expect(']');
          return;
        }
      }
      case '"': string(nullptr); return;
      case 't': literal("true"); return;
      case 'f': literal("false"); return;
      case 'n': literal("null"); return;
      // number() is also the catch-all: it fails on any character that cannot start a number, and
      // at the end of input.
      default: number(); return;
    }
  }

  // Iterates the members of an object, calling on_member(key) positioned at
  // the value; on_member must consume the value.
  template <class F>
  void object(F&& on_member, const char* not_object) {
    ws();
    if (peek() != '{') fail(not_object);
    ++p_;
    ws();
    if (peek() == '}') {
      ++p_;
      return;
    }
    while (true) {
      ws();
      std::string key;
      string(&key);
      ws();
      expect(':');
      ws();
      // The key is already decoded, so an escaped spelling of a name matches too. Spaces are
      // skipped, so pos() in the callback is the first byte of the value.
      on_member(key);
      ws();
      if (peek() == ',') {
        ++p_;
        continue;
      }
      expect('}');
      return;
    }
  }

  // An array whose every element is an object.
  void array_of_objects(int depth, const char* what) {
    ws();
    if (peek() != '[') fail(what);
    ++p_;
    ws();
    if (peek() == ']') {
      ++p_;
      return;
    }
    while (true) {
      ws();
      // The first character is enough to tell an object from other values, and this also rejects a
      // trailing comma.
      if (peek() != '{') fail(what);
      value(depth + 1);
      ws();
      if (peek() == ',') {
        ++p_;
        continue;
      }
      expect(']');
      return;
    }
  }

 private:
  static bool isdigit(char c) { return c >= '0' && c <= '9'; }
  static std::size_t utf8_length(unsigned char c) {
    // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so they
    // reach the error below.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    throw Fail{"invalid UTF-8"};
  }
  unsigned hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      char c = peek();
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else fail("malformed JSON: bad \\u escape");
    }
    return v;
  }
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

// Checks the data object member by member and leaves the scanner right after its closing brace.
// Keys not named here may hold any valid JSON and may repeat. The body has depth 0 and data depth
// 1, so the members are read at depth 2.
void snapshot(Scanner& sc) {
  bool seen_version = false, seen_user = false;
  int arrays = 0;
  bool seen[4] = {false, false, false, false};
  static const char* const kArrays[4] = {"projects", "notes", "inboxItems", "reviewCards"};
  sc.object(
      [&](const std::string& key) {
        if (key == "version") {
          if (seen_version) sc.fail("duplicate key \"version\" in data");
          seen_version = true;
          char c = sc.peek();
          if (c != '-' && (c < '0' || c > '9')) sc.fail("data.version must be the number 1");
          // The value is compared, not its spelling, so 1.0 and 1e0 pass as well.
          if (sc.number() != 1.0) sc.fail("data.version must be the number 1");
          return;
        }
        if (key == "user") {
          if (seen_user) sc.fail("duplicate key \"user\" in data");
          seen_user = true;
          // The 'n' lets null through; any other word starting with n then fails in value().
          if (sc.peek() != '{' && sc.peek() != 'n') sc.fail("data.user must be an object");
          sc.value(2);
          return;
        }
        for (int i = 0; i < 4; ++i) {
          if (key != kArrays[i]) continue;
          if (seen[i]) sc.fail("duplicate key in data");
          seen[i] = true;
          ++arrays;
          static const char* const kMsg[4] = {"data.projects must be an array of objects",
                                              "data.notes must be an array of objects",
                                              "data.inboxItems must be an array of objects",
                                              "data.reviewCards must be an array of objects"};
          sc.array_of_objects(2, kMsg[i]);
          return;
        }
        sc.value(2);
      },
      "data must be a snapshot object");
  // Missing keys can only be reported once the whole object has been read; of several missing
  // arrays, the first in kArrays order is named.
  if (!seen_version) sc.fail("data.version must be the number 1");
  for (int i = 0; i < 4; ++i) {
    if (seen[i]) continue;
    static const char* const kMissing[4] = {"data.projects is missing", "data.notes is missing",
                                            "data.inboxItems is missing", "data.reviewCards is missing"};
    sc.fail(kMissing[i]);
  }
  (void)arrays;
}

}  // namespace

SnapshotBody parse_snapshot_body(std::string_view body) {
  SnapshotBody out;
  Scanner sc(body);
  try {
    bool seen = false;
    std::size_t start = 0, end = 0;
    sc.object(
        [&](const std::string& key) {
          if (key != "data") {
            sc.value(1);
            return;
          }
          if (seen) sc.fail("duplicate key \"data\"");
          seen = true;
          // object() has skipped the spaces before the value and snapshot() stops right after the
          // brace, so start and end enclose exactly the object.
          start = sc.pos();
          snapshot(sc);
          end = sc.pos();
        },
        "body must be a JSON object");
    sc.ws();
    if (!sc.at_end()) sc.fail("malformed JSON: trailing characters");
    if (!seen) sc.fail("data is missing");
    out.ok = true;
    out.data = body.substr(start, end - start);
  } catch (const Fail& f) {
    out.error = f.message;
  }
  return out;
}

bool is_valid_json(std::string_view text) {
  Scanner sc(text);
  try {
    sc.value(0);
    sc.ws();
    return sc.at_end();
  } catch (const Fail&) {
    return false;
  }
}

}  // namespace veskora::server
