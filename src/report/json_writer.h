// A JSON document (RFC 8259) written piece by piece as it is made, so that
// a report of any size takes the same little memory.

#ifndef D88_REPORT_JSON_WRITER_H_
#define D88_REPORT_JSON_WRITER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Writes values and punctuation into a buffer that goes to the output
// whenever it fills, and at Flush. The caller lays out the structure:
//
//   json.Text("{\"path\": "); json.String(path); json.Text("}\n");
class JsonWriter {
 public:
  explicit JsonWriter(DocumentOutput& output) : output_(output) {}
  ~JsonWriter() { Flush(); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Punctuation, names and whitespace, written as they are.
  void Text(std::string_view text);
  // A string value. Bytes that are not UTF-8 become U+FFFD; control
  // characters (C0, DEL and C1), quotes, backslashes and the two line
  // separators are escaped, so the document holds no control byte.
  void String(std::string_view text);
  // A fixed code of the document ("data_crc_error"): ASCII letters, digits
  // and underscores, which need no escape, written in quotes as they are.
  void Code(std::string_view code);
  void Number(std::int64_t value);
  // Text, then a number: a member such as `, "size": 256`.
  void Number(std::string_view text, std::int64_t value) {
    Text(text);
    Number(value);
  }
  void Bool(bool value) { Text(value ? "true" : "false"); }
  void Null() { Text("null"); }
  // `bytes` as lower-case hex digits in a string.
  void Hex(std::string_view bytes);

  void Flush();

 private:
  void MaybeFlush();

  DocumentOutput& output_;
  std::string buffer_;
};

}  // namespace report

#endif  // D88_REPORT_JSON_WRITER_H_
