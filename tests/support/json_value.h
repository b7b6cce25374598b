// A small JSON parser (RFC 8259) for tests and fuzz targets that check what
// a program wrote: it rejects anything the RFC does not allow (a raw
// control character in a string, bytes that are not UTF-8, a trailing
// comma, a leading zero, text after the value) and gives the value as a
// tree to look into.

#ifndef D88_SUPPORT_JSON_VALUE_H_
#define D88_SUPPORT_JSON_VALUE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace d88test {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8, escapes resolved
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // in document order

  bool IsNull() const { return kind == Kind::kNull; }
  // The member `name` of an object; throws std::out_of_range when there is
  // none or this is no object.
  const JsonValue& operator[](std::string_view name) const;
  // Item `index` of an array; throws std::out_of_range likewise.
  const JsonValue& operator[](std::size_t index) const;
  bool Has(std::string_view name) const;
  // A number that is an integer; throws std::domain_error otherwise.
  std::int64_t Int() const;
  // A string; throws std::domain_error otherwise.
  const std::string& Str() const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// The value of `text`, which must be one JSON value with whitespace around
// it, or nullopt with where and why in `error`.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);

}  // namespace d88test

#endif  // D88_SUPPORT_JSON_VALUE_H_
