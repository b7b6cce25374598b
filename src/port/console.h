// The platform's side of the programs' text: what a standard stream writes
// to, the character set its text goes out in, conversions between character
// sets, a Windows console's Unicode output, and the system's own words for
// an error. One file per platform: console_posix.cc (a web page's too) and
// console_win32.cc.
//
// Native text is text of the command line and the system, such as a path:
// on POSIX the locale's bytes, on Windows UTF-8 (Utf8Arguments).

#ifndef D88_PORT_CONSOLE_H_
#define D88_PORT_CONSOLE_H_

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "d88reader/file.h"

namespace port {

enum class StreamKind {
  kFile,      // a file, a pipe, a device: bytes as they are
  kTerminal,  // shows bytes in the locale's character set, and acts on control bytes
  kConsole,   // a Windows console, which takes text as Unicode (WriteToConsole)
};

StreamKind KindOfStream(std::FILE* stream);

enum class Charset {
  kNone,      // nothing known beyond ASCII: the C or POSIX locale, or one not installed
  kUtf8,      //
  kShiftJis,  // CP932
  kOther,     // another, which text is converted into by its name (CharsetEncoder)
};

struct StreamCharset {
  Charset charset = Charset::kNone;
  std::string name;  // for CharsetEncoder
};

// The character set of text in a stream that is no console.
//
// On POSIX the locale's for text (LC_ALL, LC_CTYPE, LANG, the first set, as
// the C library reads them): UTF-8 or Shift_JIS where the name says so
// (ja_JP.UTF-8, en_US.utf8, ja_JP.SJIS), even where that locale is not
// installed; otherwise the installed locale's; kNone for the C locale, or
// one not installed.
//
// On Windows Shift_JIS, the character set of the disks' own text: a
// Windows program's pipes and files have no character set that everything
// reading them agrees on (cmd and PowerShell each decode them their own
// way), and the ANSI code page of most systems cannot hold Japanese.
StreamCharset CharsetOfStreams();

// Native `text` as bytes of a stream in CharsetOfStreams. On POSIX as it is:
// both are the locale's. On Windows in Shift_JIS where all of it converts,
// otherwise in the ANSI code page, as the program's arguments came before.
std::string NativeForStream(std::string_view text);

// Writes UTF-8 text to the console `stream` as Unicode, lines ending in CR
// LF; what the C runtime buffers for the stream goes out first. Consoles
// are Windows's alone, where native text is UTF-8 too.
void WriteToConsole(std::FILE* stream, std::string_view utf8);

// Shift_JIS bytes (CP932) as UTF-8; each byte that does not make a
// character becomes U+FFFD. Where the C library knows no CP932 (a web
// page's), its Shift_JIS, which lacks only the NEC and IBM additions.
std::string ShiftJisToUtf8(std::string_view bytes);

// Valid UTF-8 text in Shift_JIS (CP932); a character that CP932 lacks
// becomes "?".
std::string Utf8ToShiftJis(std::string_view utf8);

// Whether a Shift_JIS lead and trail byte make a character of CP932.
bool IsShiftJisPair(unsigned char lead, unsigned char trail);

// Converts UTF-8 text into the character set of a stream (kOther), made
// ready once for all the text of the stream.
class CharsetEncoder {
 public:
  explicit CharsetEncoder(const std::string& name);
  ~CharsetEncoder();
  CharsetEncoder(const CharsetEncoder&) = delete;
  CharsetEncoder& operator=(const CharsetEncoder&) = delete;

  // `utf8` in the character set; a character that it lacks becomes "?".
  std::string Encode(std::string_view utf8);
  // Whether every character of `utf8` is in the character set.
  bool EncodesWhole(std::string_view utf8);

 private:
  class State;
  std::unique_ptr<State> state_;
};

// The system's own words for `error`, in English whatever the locale: on
// POSIX the C library's in the C locale, on Windows the system's English
// text for a Windows code ("error N" where it has none) and the C runtime's
// for an errno value alone. "" for no error.
std::string SystemErrorText(const d88::SystemError& error);

}  // namespace port

#endif  // D88_PORT_CONSOLE_H_
