// Text output of the project's programs, readable where a person reads it
// and unchanged where a script does.
//
// One rule for every stream of both programs: its text goes out in the
// character set of the locale, on a terminal, into a pipe and into a file
// alike, so that each stream holds one encoding. That is UTF-8 under a
// UTF-8 locale; the bytes the disks' text has, Shift_JIS, under a Shift_JIS
// locale and in the C or POSIX locale (or one that is not installed), where
// scripts and stored logs rely on them; and the locale's own character set
// otherwise, each character it lacks shown as "?". A Windows console gets
// the text through its Unicode output, whatever its code page; a Windows
// pipe or file gets Shift_JIS (port/console.h says why). The words are in
// the user's language where the stream's character set is known to hold all
// of them, in English otherwise (in the C locale among others). Each stream
// decides for itself once, when its TextOutput is made.

#ifndef D88_CONSOLE_TEXT_OUTPUT_H_
#define D88_CONSOLE_TEXT_OUTPUT_H_

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "console/messages.h"
#include "d88reader/file.h"

namespace port {
class CharsetEncoder;
}

namespace console {

class TextOutput {
 public:
  enum class Device {
    kBytes,             // a pipe, a file, a device: bytes as they are
    kUtf8Terminal,      // Shift_JIS converted to UTF-8
    kShiftJisTerminal,  // a terminal that shows Shift_JIS itself
    kOtherTerminal,     // a terminal in some other character set
    kWindowsConsole,    // UTF-16 through WriteConsoleW
  };

  // The character set the stream's text goes out in.
  enum class Encoding {
    kShiftJis,
    kUtf8,
    kConsole,  // UTF-16 through WriteConsoleW
    kAscii,    // the C locale's: the words in English, the disks' Shift_JIS as it is
    kOther,    // the locale's own, converted to
  };

  explicit TextOutput(std::FILE* stream);
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  Device device() const { return device_; }
  Encoding encoding() const { return encoding_; }

  // The words in the user's language where the stream's character set can
  // show that language, in English otherwise.
  const Messages& messages() const { return messages_; }
  std::string_view Tr(std::string_view msgid) const { return messages_.Tr(msgid); }
  std::string_view TrPlural(std::string_view singular, std::string_view plural,
                            std::int64_t n) const {
    return messages_.TrPlural(singular, plural, n);
  }

  // False once a write to the stream has failed; nothing is written after
  // that. Flush hands what the stream buffers on, and Finish besides says
  // whether everything got out; error() is the first failure's.
  // A stream that failed once loses the bytes it held and may flush without
  // error later: every write and flush of the stream goes through here, so
  // that the first failure is the one kept.
  void Flush();
  bool Finish();
  bool failed() const { return failed_; }
  const d88::SystemError& error() const { return error_; }

  // Writes Shift_JIS text (ASCII is part of it) in the stream's character
  // set. A byte that does not convert shows as U+FFFD in UTF-8.
  void WriteShiftJis(std::string_view text);

  // Writes native text, of the command line or the system, such as a path
  // (port/console.h): on POSIX as it is, since it is in the locale's
  // character set already. On Windows, where it is UTF-8, to a console as
  // Unicode, and elsewhere in Shift_JIS when all of it converts, else in the
  // ANSI code page, as the program's arguments came before.
  void WriteNative(std::string_view text);

  // Writes bytes that came from a file and may be anything, such as a disk
  // name, as Shift_JIS text (see EscapeShiftJis): nothing in them can move
  // the cursor, retitle the window or clear the screen.
  void WriteEscapedShiftJis(std::string_view bytes);

  // Writes text of the command line, such as a path, as WriteNative does,
  // with its control bytes escaped (see EscapeNative).
  void WriteEscapedNative(std::string_view text);

  // Writes UTF-8 text, such as a JSON document, as it is, except to a
  // Windows console, which is given it as Unicode.
  void WriteUtf8(std::string_view text);

  // Writes the program's words, UTF-8 (such as Tr gives), in the stream's
  // character set; a character that set lacks shows as "?".
  void WriteText(std::string_view text);

  // A piece of a message line: the program's words (WriteText), or text of
  // the command line or the system (WriteNative, WriteEchoedNative,
  // WriteEscapedNative).
  struct Piece {
    enum class Kind { kText, kNative, kEchoedNative, kEscapedNative };
    Kind kind;
    std::string_view text;
  };
  static Piece Text(std::string_view text) { return {Piece::Kind::kText, text}; }
  static Piece Native(std::string_view text) { return {Piece::Kind::kNative, text}; }
  static Piece Echoed(std::string_view text) { return {Piece::Kind::kEchoedNative, text}; }
  static Piece Escaped(std::string_view text) { return {Piece::Kind::kEscapedNative, text}; }

  // Writes `pattern` (words, as WriteText) with its references (%s, %2$s;
  // see messages.h) replaced by `pieces`, each written its own way.
  void WriteMessage(std::string_view pattern, std::initializer_list<Piece> pieces);

  // Writes text the user gave, such as a path, as it is into a pipe or a
  // file, where scripts read it, and escaped on a terminal, which would act
  // on its control bytes.
  void WriteEchoedNative(std::string_view text);

 private:
  void WriteBytes(std::string_view text);
  void NoteFailure();
  void WritePiece(const Piece& piece);

  std::FILE* stream_;
  bool failed_ = false;
  d88::SystemError error_;
  Device device_ = Device::kBytes;
  Encoding encoding_ = Encoding::kAscii;
  std::unique_ptr<port::CharsetEncoder> encoder_;  // for kOther
  Messages messages_;
};

// Shift_JIS text with every byte that is not part of a character written as
// "\xNN", and "\" and "\"" with a backslash before them. Characters are
// printable ASCII, half-width katakana and the double-byte characters of
// CP932 (a pair it does not define is escaped byte by byte, so that its
// second byte cannot swallow a backslash), or, with `asciiOnly`, printable
// ASCII alone.
std::string EscapeShiftJis(std::string_view bytes, bool asciiOnly);

// `text` with bytes below 0x20 and 0x7F written as "\xNN", and the C1
// controls: without `c1Too` in UTF-8 (C2 80..C2 9F, as "\xC2\x9B"), with
// `c1Too` every byte 0x80..0x9F, which a terminal in an 8-bit character set
// takes as a control.
std::string EscapeNative(std::string_view text, bool c1Too);

}  // namespace console

#endif  // D88_CONSOLE_TEXT_OUTPUT_H_
