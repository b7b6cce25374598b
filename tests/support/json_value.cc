/*
 * Parses one JSON text into a JsonValue tree by recursive descent, and gives checked accessors on
 * the result. ParseJson builds a Parser over the caller's text. Document skips whitespace, asks
 * Value for one value, and demands that only whitespace follow it. Value dispatches on the first
 * byte to Object, Array, String, Literal or Number. Each of these advances the shared cursor past
 * what it accepts, or records a reason through Error and returns false. A failure passes back up
 * unchanged, so the reason and byte reported are those of the innermost check that failed.
 */
#include "support/json_value.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace d88test {
namespace {

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 512;

// Holds only a view of the text, so the text must outlive the parser. The cursor is never reset,
// so one Parser serves one Document call.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document(std::string* error) {
    JsonValue value;
    SkipSpace();
    if (!Value(value, 0)) return Fail(error);
    SkipSpace();
    // A leading zero is refused here: for "01", Number takes only "0", and this check fails with
    // "at byte 1: text after the value".
    if (at_ != text_.size()) {
      why_ = "text after the value";
      return Fail(error);
    }
    return value;
  }

 private:
  // Joins the cursor position at the moment of failure with the last recorded reason. A null error
  // pointer simply drops the message.
  std::optional<JsonValue> Fail(std::string* error) {
    if (error != nullptr) *error = "at byte " + std::to_string(at_) + ": " + why_;
    return std::nullopt;
  }

  // Returns false, so every check can end its path with a single `return Error(...)`.
  bool Error(const char* why) {
    why_ = why;
    return false;
  }

  // Gives the next byte as 0..255, or -1 at the end, so the end of the text never matches any byte
  // the callers compare against.
  int Peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }

  // Skips only the four whitespace bytes JSON allows. A form feed or vertical tab is left in place
  // and later fails as an unexpected byte.
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // substr clips at the end of the text, so a cut-off word such as "tru" compares unequal instead
  // of reading past the view.
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Error("unknown word");
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    // The top value is at depth 0 and each container adds one. Depths 0 through 512 are accepted,
    // so 513 nested '[' parse and a 514th is refused.
    if (depth > kMaxDepth) return Error("nested too deeply");
    switch (Peek()) {
      case '{':
        value.kind = JsonValue::Kind::kObject;
        return Object(value, depth);
      case '[':
        value.kind = JsonValue::Kind::kArray;
        return Array(value, depth);
      case '"':
        value.kind = JsonValue::Kind::kString;
        return String(value.string);
      case 't':
        value.kind = JsonValue::Kind::kBool;
        value.boolean = true;
        return Literal("true");
      case 'f':
        value.kind = JsonValue::Kind::kBool;
        // boolean keeps its default of false, so only the kind needs setting.
        return Literal("false");
      case 'n':
        // kind stays at its default, kNull.
        return Literal("null");
      default:
        // Anything else is tried as a number. Number reports "a value expected" when the byte
        // cannot start one, which also covers the end of the text and stray bytes.
        value.kind = JsonValue::Kind::kNumber;
        return Number(value.number);
    }
  }

  // Entered with the cursor on '{'. Members are appended in document order; a repeated name is
  // kept twice, and lookups find the first.
  bool Object(JsonValue& value, int depth) {
    ++at_;
    SkipSpace();
    // The empty object is handled before the loop. A trailing comma, as in {"a":1,}, loops back
    // and fails at the member-name check on '}'.
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      std::string name;
      if (Peek() != '"') return Error("a member name must be a string");
      if (!String(name)) return false;
      SkipSpace();
      if (Peek() != ':') return Error("':' expected");
      ++at_;
      SkipSpace();
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      value.members.push_back({std::move(name), std::move(member)});
      SkipSpace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() != '}') return Error("',' or '}' expected");
      ++at_;
      return true;
    }
  }

  // Has the same shape as Object, entered on '['. For [1,], Value meets ']' and Number reports "a
  // value expected".
  bool Array(JsonValue& value, int depth) {
    ++at_;
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipSpace();
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() != ']') return Error("',' or ']' expected");
      ++at_;
      return true;
    }
  }

  // True when at least one digit was consumed.
  bool Digits() {
    const std::size_t from = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > from;
  }

  // Checks the JSON number grammar by hand before converting, because strtod alone accepts forms
  // JSON forbids, such as "+1", ".5", "1." and hex.
  bool Number(double& number) {
    const std::size_t from = at_;
    if (Peek() == '-') ++at_;
    // A lone 0 ends the integer part, so any digits after it are left for the caller to reject.
    if (Peek() == '0') {
      ++at_;
    } else if (!Digits()) {
      return Error("a value expected");
    }
    if (Peek() == '.') {
      ++at_;
      if (!Digits()) return Error("digits expected after '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digits()) return Error("digits expected in the exponent");
    }
    // Converts only the checked span. It is copied into a std::string because a string_view need
    // not end in a null byte. On overflow, as with 1e400, strtod gives HUGE_VAL.
    number = std::strtod(std::string(text_.substr(from, at_ - from)).c_str(), nullptr);
    return true;
  }

  // Reads exactly four hex digits of either case; for example, "00e9" gives 0xE9.
  bool Hex4(unsigned& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Peek();
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return Error("four hex digits expected after \\u");
      }
      // Shifts in one hex digit per byte read.
      value = value * 16 + digit;
      ++at_;
    }
    return true;
  }

  // Encodes the code point as one to four bytes, chosen by its range. For example, U+00E9 gives
  // 0xC3 0xA9, that is 0xC0|3 and 0x80|0x29.
  static void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
      out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (point >> 6)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (point >> 12)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }

  // One UTF-8 character of the raw text, checked and copied.
  bool RawCharacter(std::string& out) {
    // Reads bytes relative to the cursor. Any byte past the lead byte is read only after the
    // remaining length has been checked.
    const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t point;
    char32_t lowest;
    // The lead byte fixes the sequence length, its payload bits and the smallest code point that
    // length may encode. Leads 0x80..0xC1 and 0xF5..0xFF start no valid sequence.
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++at_;
      return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, point = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, point = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, point = lead & 0x07, lowest = 0x10000;
    } else {
      return Error("a byte that is not UTF-8");
    }
    if (text_.size() - at_ < length) return Error("a UTF-8 sequence cut short");
    for (std::size_t i = 1; i < length; ++i) {
      if ((byte(i) & 0xC0) != 0x80) return Error("a UTF-8 sequence cut short");
      point = (point << 6) | (byte(i) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF, and
    // UTF-16 surrogates written as UTF-8.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return Error("a UTF-8 sequence of no character");
    }
    // A checked sequence is copied as it is, not re-encoded.
    out.append(text_.substr(at_, length));
    at_ += length;
    return true;
  }

  // Entered on the opening quote. Decoded text is appended to out, which may hold a partial string
  // when this returns false.
  bool String(std::string& out) {
    ++at_;
    for (;;) {
      const int c = Peek();
      if (c < 0) return Error("a string without its end");
      if (c == '"') {
        ++at_;
        return true;
      }
      // Raw bytes below 0x20 must be escaped in JSON. Bytes from 0x80 up go to RawCharacter for
      // checking.
      if (c < 0x20) return Error("a control character in a string");
      if (c != '\\') {
        if (!RawCharacter(out)) return false;
        continue;
      }
      ++at_;
      const int escape = Peek();
      // Steps past the escape letter before the switch. At the end of the text, Peek gives -1,
      // which falls through to the unknown-escape error.
      ++at_;
      switch (escape) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned unit;
          if (!Hex4(unit)) return false;
          char32_t point = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low;
            if (Peek() != '\\') return Error("a lone high surrogate");
            ++at_;
            if (Peek() != 'u') return Error("a lone high surrogate");
            ++at_;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return Error("a lone high surrogate");
            point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Error("a lone low surrogate");
          }
          AppendUtf8(out, point);
          break;
        }
        default:
          return Error("an unknown escape");
      }
    }
  }

  std::string_view text_;
  // The byte offset of the next unread byte; Fail reports it.
  std::size_t at_ = 0;
  std::string why_;
};

}  // namespace

// Linear search in which the first match wins. A value that is not an object has no members, so it
// throws the same out_of_range.
const JsonValue& JsonValue::operator[](std::string_view name) const {
  for (const JsonMember& member : members) {
    if (member.name == name) return member.value;
  }
  throw std::out_of_range("no member " + std::string(name));
}

// Checks the kind as well as the bounds, so indexing anything but an array throws.
const JsonValue& JsonValue::operator[](std::size_t index) const {
  if (kind != Kind::kArray || index >= items.size())
    throw std::out_of_range("no item " + std::to_string(index));
  return items[index];
}

bool JsonValue::Has(std::string_view name) const {
  for (const JsonMember& member : members) {
    if (member.name == name) return true;
  }
  return false;
}

// Accepts any number without a fractional part, such as 3.0 or 1e3, and refuses 2.5.
std::int64_t JsonValue::Int() const {
  if (kind != Kind::kNumber || std::trunc(number) != number)
    throw std::domain_error("not an integer");
  return static_cast<std::int64_t>(number);
}

const std::string& JsonValue::Str() const {
  if (kind != Kind::kString) throw std::domain_error("not a string");
  return string;
}

// The Parser is a temporary. The tree holds its own std::string copies of names and strings, so
// the text may go away after the call.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
  return Parser(text).Document(error);
}

}  // namespace d88test
