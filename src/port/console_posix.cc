// The programs' text on POSIX, and in a web page: terminals by isatty, the
// locale's character set from the environment, every conversion through
// iconv, and the C library's words in the C locale.

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "port/console.h"

namespace port {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// What stands for input that does not convert: appends it to `out` and
// returns how many bytes of `rest` it stands for.
using Skip = std::size_t (*)(std::string_view rest, std::string& out);

// A conversion of iconv's, opened once and used for many texts.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (usable()) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool usable() const { return handle_ != kNone; }

  // `text` converted into `out`, 256 bytes of output at a time. Where iconv
  // meets input it cannot convert, `skip` stands for it; without `skip` the
  // result is false there. False too where iconv knows no such conversion.
  bool Convert(std::string_view text, std::string& out, Skip skip) {
    out.clear();
    if (!usable()) return false;
    Reset();
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char chunk[256];
    while (inLeft > 0) {
      char* next = chunk;
      std::size_t outLeft = sizeof chunk;
      const std::size_t result = iconv(handle_, &in, &inLeft, &next, &outLeft);
      out.append(chunk, static_cast<std::size_t>(next - chunk));
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      if (skip == nullptr) {
        Reset();
        return false;
      }
      const std::size_t skipped = skip(std::string_view(in, inLeft), out);
      in += skipped;
      inLeft -= skipped;
      Reset();
    }
    // The shift back to the initial state, for a stateful character set.
    char* next = chunk;
    std::size_t outLeft = sizeof chunk;
    iconv(handle_, nullptr, nullptr, &next, &outLeft);
    out.append(chunk, static_cast<std::size_t>(next - chunk));
    return true;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  void Reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

  iconv_t handle_;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A UTF-8 character that does not convert: "?" for the whole of it.
std::size_t QuestionMarkForCharacter(std::string_view rest, std::string& out) {
  out.push_back('?');
  std::size_t skip = 1;
  while (skip < rest.size() && IsContinuation(static_cast<unsigned char>(rest[skip]))) ++skip;
  return skip;
}

// A byte that is not Shift_JIS, or a lead byte with nothing after it.
std::size_t ReplacementForByte(std::string_view /*rest*/, std::string& out) {
  out += kReplacement;
  return 1;
}

// Shift_JIS as iconv names it: CP932, not SHIFT_JIS, since glibc's SHIFT_JIS
// turns \ and ~ into yen and overline signs. The C library of WebAssembly
// builds (musl) knows no CP932; its SHIFT_JIS keeps ASCII as it is.
Iconv& ShiftJisIconv(bool toShiftJis) {
  static Iconv fromCp932("UTF-8", "CP932");
  static Iconv fromShiftJis("UTF-8", "SHIFT_JIS");
  static Iconv toCp932("CP932", "UTF-8");
  static Iconv toShiftJis_("SHIFT_JIS", "UTF-8");
  if (toShiftJis) return toCp932.usable() ? toCp932 : toShiftJis_;
  return fromCp932.usable() ? fromCp932 : fromShiftJis;
}

// A character set's name without case, "-" or "_": "UTF8", "SHIFTJIS".
std::string Normalized(std::string_view name) {
  std::string normal;
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') {
      normal.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (c != '-' && c != '_') {
      normal.push_back(c);
    }
  }
  return normal;
}

Charset CharsetNamed(std::string_view name) {
  const std::string normal = Normalized(name);
  if (normal == "UTF8") return Charset::kUtf8;
  if (normal == "SHIFTJIS" || normal == "SJIS" || normal == "CP932" || normal == "WINDOWS31J" ||
      normal == "MS932" || normal == "PCK") {
    return Charset::kShiftJis;
  }
  if (normal == "ANSIX3.41968" || normal == "ASCII" || normal == "USASCII" || normal.empty()) {
    return Charset::kNone;
  }
  return Charset::kOther;
}

// The C locale, for the C library's words in English.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

StreamKind KindOfStream(std::FILE* stream) {
  const int descriptor = fileno(stream);
  return descriptor >= 0 && isatty(descriptor) ? StreamKind::kTerminal : StreamKind::kFile;
}

StreamCharset CharsetOfStreams() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && name[0] != '\0') break;
    name = nullptr;
  }
  // The character set of "ja_JP.UTF-8@modifier", which its name may tell
  // where the locale is not installed, as in most containers.
  const std::string_view locale = name != nullptr ? name : "";
  const std::size_t dot = locale.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view set = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    switch (CharsetNamed(set)) {
      case Charset::kUtf8:
        return {Charset::kUtf8, "UTF-8"};
      case Charset::kShiftJis:
        return {Charset::kShiftJis, "CP932"};
      case Charset::kNone:
      case Charset::kOther:
        break;
    }
  }
  // The environment's character set, without touching the process's locale.
  const locale_t installed = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (installed == static_cast<locale_t>(nullptr)) return {Charset::kNone, "ANSI_X3.4-1968"};
  std::string set = nl_langinfo_l(CODESET, installed);
  freelocale(installed);
  const Charset charset = CharsetNamed(set);
  return {charset, std::move(set)};
}

std::string NativeForStream(std::string_view text) { return std::string(text); }

void WriteToConsole(std::FILE* stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

std::string ShiftJisToUtf8(std::string_view bytes) {
  Iconv& converter = ShiftJisIconv(false);
  if (!converter.usable()) return std::string(bytes);
  std::string out;
  converter.Convert(bytes, out, ReplacementForByte);
  return out;
}

std::string Utf8ToShiftJis(std::string_view utf8) {
  Iconv& converter = ShiftJisIconv(true);
  if (!converter.usable()) return utf8.empty() ? std::string() : std::string("?");
  std::string out;
  converter.Convert(utf8, out, QuestionMarkForCharacter);
  return out;
}

bool IsShiftJisPair(unsigned char lead, unsigned char trail) {
  Iconv& converter = ShiftJisIconv(false);
  if (!converter.usable()) return true;
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  std::string out;
  return converter.Convert(std::string_view(pair, 2), out, nullptr);
}

class CharsetEncoder::State {
 public:
  explicit State(const std::string& name) : converter(name.c_str(), "UTF-8") {}
  Iconv converter;
};

CharsetEncoder::CharsetEncoder(const std::string& name) : state_(std::make_unique<State>(name)) {}
CharsetEncoder::~CharsetEncoder() = default;

std::string CharsetEncoder::Encode(std::string_view utf8) {
  std::string out;
  if (state_->converter.Convert(utf8, out, QuestionMarkForCharacter)) return out;
  // A character set iconv does not know holds ASCII at least.
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out.push_back(utf8[i++]);
    } else {
      i += QuestionMarkForCharacter(utf8.substr(i), out);
    }
  }
  return out;
}

bool CharsetEncoder::EncodesWhole(std::string_view utf8) {
  std::string out;
  return state_->converter.Convert(utf8, out, nullptr);
}

std::string SystemErrorText(const d88::SystemError& error) {
  if (!error) return std::string();
  const locale_t c = CLocale();
  return c != static_cast<locale_t>(nullptr) ? strerror_l(error.number, c)
                                             : std::strerror(error.number);
}

}  // namespace port
