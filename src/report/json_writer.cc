/*
 * Gathers a JSON document's text in a buffer and hands it to a DocumentOutput once 16 KiB has
 * gathered, at Flush and at EndDocument. A stack of open objects and arrays records, for each,
 * whether it is an array, whether its elements go on lines of their own, and whether anything is
 * in it yet. BeforeValue and Key read that stack to place separators. Begin calls push and End
 * calls pop, so each End must match the latest open Begin.
 */
#include "report/json_writer.h"

#include <charconv>

#include "console/unicode_text.h"

namespace report {
namespace {

// The buffer goes to the output once it holds this much.
constexpr std::size_t kFlushAt = 16 * 1024;

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned value) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

}  // namespace

void JsonWriter::Append(std::string_view text) {
  buffer_ += text;
  MaybeFlush();
}

void JsonWriter::BeforeValue() {
  // Inside an object, Key has already written the separator, so only arrays need one here.
  if (open_.empty() || !open_.back().array) return;
  Open& array = open_.back();
  if (array.lines) {
    // An array with a line per element starts its first element on a new line too.
    buffer_ += array.empty ? "\n" : ",\n";
  } else if (!array.empty) {
    buffer_ += ", ";
  }
  array.empty = false;
}

void JsonWriter::BeginObject() {
  BeforeValue();
  buffer_.push_back('{');
  open_.push_back(Open{false, false});
}

void JsonWriter::EndObject() {
  open_.pop_back();
  Append("}");
}

void JsonWriter::BeginArray(Lines lines) {
  BeforeValue();
  buffer_.push_back('[');
  open_.push_back(Open{true, lines == Lines::kEach});
}

void JsonWriter::EndArray() {
  const Open array = open_.back();
  open_.pop_back();
  // An empty array with a line per element still closes as "[]", with no line end inside.
  Append(array.lines && !array.empty ? "\n]" : "]");
}

void JsonWriter::Key(std::string_view name) {
  Open& object = open_.back();
  // Key reads the innermost open value as an object, so it may only be called while an object is
  // the innermost open value.
  if (!object.empty) buffer_ += ", ";
  object.empty = false;
  buffer_.push_back('"');
  buffer_ += name;
  buffer_ += "\": ";
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  Append(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  Append("null");
}

void JsonWriter::EndDocument() {
  Append("\n");
  Flush();
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  const std::string valid = console::ValidUtf8(text);
  buffer_.push_back('"');
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    // Past the end these are 0, which no pattern below matches.
    const unsigned char next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
    const unsigned char third = i + 2 < valid.size() ? static_cast<unsigned char>(valid[i + 2]) : 0;
    if (byte == '"' || byte == '\\') {
      buffer_.push_back('\\');
      buffer_.push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendUnicodeEscape(buffer_, byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      AppendUnicodeEscape(buffer_, next);  // U+0080..U+009F
      ++i;
    } else if (byte == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
      // E2 80 A8 gives 0x2000 + 0xA8 - 0x80 = 0x2028.
      AppendUnicodeEscape(buffer_, 0x2000u + third - 0x80u);  // U+2028, U+2029
      i += 2;
    } else {
      buffer_.push_back(static_cast<char>(byte));
    }
  }
  buffer_.push_back('"');
  MaybeFlush();
}

void JsonWriter::Code(std::string_view code) {
  BeforeValue();
  buffer_.push_back('"');
  buffer_ += code;
  buffer_.push_back('"');
  MaybeFlush();
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  char digits[24];
  // An int64 takes at most 20 characters with its sign, so 24 always suffice.
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  buffer_.append(digits, result.ptr);
  MaybeFlush();
}

void JsonWriter::Hex(std::string_view bytes) {
  BeforeValue();
  buffer_.push_back('"');
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    buffer_.push_back(kHexDigits[byte >> 4]);
    buffer_.push_back(kHexDigits[byte & 0xF]);
  }
  buffer_.push_back('"');
  MaybeFlush();
}

void JsonWriter::MaybeFlush() {
  // A single value can carry the buffer past 16 KiB before it goes out; values are never split.
  if (buffer_.size() >= kFlushAt) Flush();
}

void JsonWriter::Flush() {
  if (buffer_.empty()) return;
  output_.Write(buffer_);
  buffer_.clear();
}

}  // namespace report
