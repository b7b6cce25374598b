// A JSON document (RFC 8259) written piece by piece as it is made, so that
// a report of any size takes the same little memory.

#ifndef D88_REPORT_JSON_WRITER_H_
#define D88_REPORT_JSON_WRITER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/text_output.h"

namespace report {

// Where a document goes: UTF-8 text, in order, in pieces of any size.
class DocumentOutput {
 public:
  virtual ~DocumentOutput() = default;
  virtual void Write(std::string_view text) = 0;
};

// An output that hands each piece to a function, such as one that appends to a
// string or passes the text on to a web page.
class FunctionOutput : public DocumentOutput {
 public:
  explicit FunctionOutput(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  void Write(std::string_view text) override { write_(text); }

 private:
  std::function<void(std::string_view)> write_;
};

// An output that hands each piece to a program's standard output as UTF-8,
// whatever character set its text is in: a JSON document is UTF-8.
class TextOutputDocument : public DocumentOutput {
 public:
  explicit TextOutputDocument(console::TextOutput& out) : out_(out) {}
  void Write(std::string_view text) override { out_.WriteUtf8(text); }

 private:
  console::TextOutput& out_;
};

// Writes a document value by value, placing the separators and escaping
// strings itself, into a buffer that goes to the output whenever it fills,
// and at Flush. Members are laid out as `"name": value`, separated by ", ";
// an array opened with Lines::kEach puts each element on a line of its own
// (the files, images and tracks of a report, which a person may page
// through), any other on the line it is on:
//
//   json.BeginObject(); json.Key("path"); json.String(path); json.EndObject();
class JsonWriter {
 public:
  // Whether an array's elements go on lines of their own.
  enum class Lines { kInline, kEach };

  explicit JsonWriter(DocumentOutput& output) : output_(output) {}
  ~JsonWriter() { Flush(); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray(Lines lines = Lines::kInline);
  void EndArray();
  // The name of the next member of the object open: a fixed name of the
  // document, written as it is.
  void Key(std::string_view name);

  // A string value. Bytes that are not UTF-8 become U+FFFD; control
  // characters (C0, DEL and C1), quotes, backslashes and the two line
  // separators are escaped, so the document holds no control byte.
  void String(std::string_view text);
  // A fixed code of the document ("data_crc_error"): ASCII letters, digits
  // and underscores, which need no escape, written in quotes as they are.
  void Code(std::string_view code);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();
  // `bytes` as lower-case hex digits in a string.
  void Hex(std::string_view bytes);

  // Members of one value each, for brevity.
  template <typename Value>
  void Member(std::string_view name, const Value& value) {
    Key(name);
    if constexpr (std::is_same_v<Value, bool>) {
      Bool(value);
    } else if constexpr (std::is_integral_v<Value>) {
      Number(static_cast<std::int64_t>(value));
    } else {
      String(value);
    }
  }
  void CodeMember(std::string_view name, std::string_view code) {
    Key(name);
    Code(code);
  }
  void NullMember(std::string_view name) {
    Key(name);
    Null();
  }

  // Ends the document with a line end; every value must be closed.
  void EndDocument();
  void Flush();

 private:
  struct Open {
    bool array;
    bool lines;
    bool empty = true;
  };
  // What comes before a value: a separator inside an array, nothing after a
  // key.
  void BeforeValue();
  void Append(std::string_view text);
  void MaybeFlush();

  DocumentOutput& output_;
  std::string buffer_;
  std::vector<Open> open_;
};

}  // namespace report

#endif  // D88_REPORT_JSON_WRITER_H_
