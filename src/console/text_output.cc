#include "console/text_output.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "console/unicode_text.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "port/windows_text.h"
#else
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace console {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A sample of the Japanese words: a character set that holds it holds them.
constexpr char kJapaneseSample[] =
    "\xE8\xAA\x8D\xE8\xAD\x98\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE"
    "\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82";  // 認識できません。

#ifdef _WIN32

constexpr UINT kShiftJisCodePage = 932;

bool ConvertsAsCp932(unsigned char lead, unsigned char trail) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t wide[2];
  return MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1;
}

HANDLE ConsoleOf(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return nullptr;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

// Lines end in CR LF on the console, as the C runtime's text mode writes
// them everywhere else.
void WriteConsoleText(HANDLE console, std::FILE* stream, const std::wstring& text) {
  std::wstring lines;
  for (const wchar_t c : text) {
    if (c == L'\n') lines.push_back(L'\r');
    lines.push_back(c);
  }
  // Whatever went through the C runtime's buffer comes first.
  std::fflush(stream);
  DWORD written = 0;
  WriteConsoleW(console, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

// UTF-16 in code page `codePage`, or false when some of it has no character
// there.
bool NarrowWhole(const std::wstring& wide, UINT codePage, std::string& out) {
  if (wide.empty()) {
    out.clear();
    return true;
  }
  const int size = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  // UTF-8 knows every character, and takes no default character.
  BOOL* const lossy = codePage == CP_UTF8 ? nullptr : &usedDefault;
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length =
      WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, lossy);
  if (length <= 0 || usedDefault) return false;
  out.assign(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), length, nullptr, nullptr);
  return true;
}

#else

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

TextOutput::Encoding EncodingNamed(std::string_view name) {
  const std::string normal = Normalized(name);
  if (normal == "UTF8") return TextOutput::Encoding::kUtf8;
  if (normal == "SHIFTJIS" || normal == "SJIS" || normal == "CP932" || normal == "WINDOWS31J" ||
      normal == "MS932") {
    return TextOutput::Encoding::kShiftJis;
  }
  if (normal == "ANSIX3.41968" || normal == "ASCII" || normal == "USASCII" || normal.empty()) {
    return TextOutput::Encoding::kAscii;
  }
  return TextOutput::Encoding::kOther;
}

TextOutput::Device TerminalDevice(std::FILE* stream, TextOutput::Encoding locale) {
  const int descriptor = fileno(stream);
  if (descriptor < 0 || !isatty(descriptor)) return TextOutput::Device::kBytes;
  if (locale == TextOutput::Encoding::kUtf8) return TextOutput::Device::kUtf8Terminal;
  if (locale == TextOutput::Encoding::kShiftJis) return TextOutput::Device::kShiftJisTerminal;
  return TextOutput::Device::kOtherTerminal;
}

// Whether a Shift_JIS lead and trail byte make a character of CP932.
bool ConvertsAsCp932(unsigned char lead, unsigned char trail) {
  static const iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return true;
  char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char* in = pair;
  std::size_t inLeft = sizeof pair;
  char out[8];
  char* next = out;
  std::size_t outLeft = sizeof out;
  const bool converted =
      iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1) &&
      inLeft == 0;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  return converted;
}

// The bytes of the UTF-8 character at the start of `text` (1 for a byte
// that starts none).
std::size_t Utf8CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  length = std::min(length, text.size());
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// `text` from character set `from` to `to` (iconv's names). With `lossy`,
// a character that does not convert becomes "?" (from UTF-8 only);
// otherwise any such character makes the result false.
bool Iconv(const char* to, const char* from, std::string_view text, bool lossy, std::string& out) {
  out.clear();
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char chunk[256];
  bool whole = true;
  while (inLeft > 0) {
    char* next = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
    out.append(chunk, static_cast<std::size_t>(next - chunk));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (!lossy) {
      whole = false;
      break;
    }
    out.push_back('?');
    const std::size_t skip = Utf8CharacterLength(std::string_view(in, inLeft));
    in += skip;
    inLeft -= skip;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  if (whole) {
    // The shift back to the initial state, for a stateful character set.
    char* next = chunk;
    std::size_t outLeft = sizeof chunk;
    iconv(converter, nullptr, nullptr, &next, &outLeft);
    out.append(chunk, static_cast<std::size_t>(next - chunk));
  }
  iconv_close(converter);
  return whole;
}

#endif

}  // namespace

#ifndef _WIN32
TextOutput::Encoding LocaleEncoding(std::string* codeset) {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && name[0] != '\0') break;
    name = nullptr;
  }
  // The character set of "ja_JP.UTF-8@modifier".
  const std::string_view locale = name != nullptr ? name : "";
  const std::size_t dot = locale.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view set = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    if (EncodingNamed(set) == TextOutput::Encoding::kUtf8) {
      if (codeset != nullptr) *codeset = "UTF-8";
      return TextOutput::Encoding::kUtf8;
    }
  }
  // The environment's character set, without touching the process's locale.
  const locale_t installed = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (installed == static_cast<locale_t>(nullptr)) {
    if (codeset != nullptr) *codeset = "ANSI_X3.4-1968";
    return TextOutput::Encoding::kAscii;
  }
  const std::string set = nl_langinfo_l(CODESET, installed);
  freelocale(installed);
  if (codeset != nullptr) *codeset = set;
  return EncodingNamed(set);
}
#endif

// How the stream's text is converted, made once.
class TextOutput::Converter {
 public:
#ifdef _WIN32
  explicit Converter(UINT codePage) : codePage_(codePage) {}

  // UTF-8 words in the stream's code page.
  std::string FromUtf8(std::string_view text) const {
    return d88::port::Narrow(d88::port::ToWide(text, CP_UTF8), codePage_);
  }
  bool Holds(std::string_view utf8) const {
    std::string out;
    return NarrowWhole(d88::port::ToWide(utf8, CP_UTF8), codePage_, out);
  }

 private:
  UINT codePage_;
#else
  explicit Converter(std::string codeset) : codeset_(std::move(codeset)) {}

  std::string FromUtf8(std::string_view text) const {
    std::string out;
    Iconv(codeset_.c_str(), "UTF-8", text, true, out);
    return out;
  }
  bool Holds(std::string_view utf8) const {
    std::string out;
    return Iconv(codeset_.c_str(), "UTF-8", utf8, false, out);
  }

 private:
  std::string codeset_;
#endif
};

namespace {

TextOutput::Encoding StreamEncoding(TextOutput::Style style, TextOutput::Device device,
                                    TextOutput::Encoding locale) {
  if (device == TextOutput::Device::kWindowsConsole) return TextOutput::Encoding::kConsole;
  if (style == TextOutput::Style::kLocale) return locale;
  return device == TextOutput::Device::kUtf8Terminal ? TextOutput::Encoding::kUtf8
                                                     : TextOutput::Encoding::kShiftJis;
}

}  // namespace

TextOutput::TextOutput(std::FILE* stream, Style style)
    : stream_(stream), messages_(Language::kEnglish) {
#ifdef _WIN32
  if (ConsoleOf(stream) != nullptr) device_ = Device::kWindowsConsole;
  // What Windows calls the locale's character set for programs that are not
  // Unicode: the ANSI code page.
  const UINT codePage = GetACP();
  localeEncoding_ = codePage == kShiftJisCodePage ? Encoding::kShiftJis
                    : codePage == CP_UTF8         ? Encoding::kUtf8
                                                  : Encoding::kOther;
  encoding_ = StreamEncoding(style, device_, localeEncoding_);
  if (encoding_ == Encoding::kOther) converter_ = std::make_unique<Converter>(codePage);
#else
  localeEncoding_ = LocaleEncoding(&localeCodeset_);
  device_ = TerminalDevice(stream, localeEncoding_);
  encoding_ = StreamEncoding(style, device_, localeEncoding_);
  if (encoding_ == Encoding::kOther) converter_ = std::make_unique<Converter>(localeCodeset_);
#endif
  const bool showsJapanese = encoding_ == Encoding::kShiftJis || encoding_ == Encoding::kUtf8 ||
                             encoding_ == Encoding::kConsole ||
                             (encoding_ == Encoding::kOther && converter_->Holds(kJapaneseSample));
  messages_ = Messages(showsJapanese ? UserLanguage() : Language::kEnglish);
}

TextOutput::~TextOutput() = default;

void TextOutput::WriteShiftJis(std::string_view text) {
  if (IsAscii(text)) {
    WriteBytes(text);
    return;
  }
  switch (encoding_) {
    case Encoding::kUtf8:
      WriteBytes(ShiftJisToUtf8(text));
      return;
    case Encoding::kOther:
      WriteBytes(converter_->FromUtf8(ShiftJisToUtf8(text)));
      return;
    case Encoding::kConsole:
#ifdef _WIN32
      WriteConsoleText(ConsoleOf(stream_), stream_, d88::port::ToWide(text, kShiftJisCodePage));
      return;
#endif
    case Encoding::kShiftJis:
    case Encoding::kAscii:
      break;
  }
  WriteBytes(text);
}

void TextOutput::WriteNative(std::string_view text) {
  if (IsAscii(text)) {
    WriteBytes(text);
    return;
  }
#ifdef _WIN32
  const std::wstring wide = d88::port::ToWide(text, CP_UTF8);
  std::string narrow;
  switch (encoding_) {
    case Encoding::kConsole:
      WriteConsoleText(ConsoleOf(stream_), stream_, wide);
      return;
    case Encoding::kUtf8:
      WriteBytes(text);
      return;
    case Encoding::kShiftJis:
      if (NarrowWhole(wide, kShiftJisCodePage, narrow)) {
        WriteBytes(narrow);
        return;
      }
      break;
    case Encoding::kAscii:
    case Encoding::kOther:
      break;
  }
  WriteBytes(d88::port::ToAnsiCodePage(wide));
#else
  // Only d88cut's Shift_JIS streams take text in another character set
  // than the locale's.
  std::string converted;
  if (encoding_ == Encoding::kShiftJis &&
      (localeEncoding_ == Encoding::kUtf8 || localeEncoding_ == Encoding::kOther)) {
    if (Iconv("CP932", localeCodeset_.c_str(), text, false, converted)) {
      WriteBytes(converted);
      return;
    }
  }
  WriteBytes(text);
#endif
}

void TextOutput::WriteText(std::string_view text) {
  if (IsAscii(text)) {
    WriteBytes(text);
    return;
  }
  switch (encoding_) {
    case Encoding::kConsole:
#ifdef _WIN32
      WriteConsoleText(ConsoleOf(stream_), stream_, d88::port::ToWide(text, CP_UTF8));
      return;
#endif
    case Encoding::kUtf8:
    case Encoding::kAscii:
      break;
    case Encoding::kShiftJis:
      WriteBytes(Utf8ToShiftJis(text));
      return;
    case Encoding::kOther:
      WriteBytes(converter_->FromUtf8(text));
      return;
  }
  WriteBytes(text);
}

void TextOutput::WriteUtf8(std::string_view text) {
#ifdef _WIN32
  if (device_ == Device::kWindowsConsole) {
    WriteConsoleText(ConsoleOf(stream_), stream_, d88::port::ToWide(text, CP_UTF8));
    return;
  }
#endif
  WriteBytes(text);
}

void TextOutput::WritePiece(const Piece& piece) {
  switch (piece.kind) {
    case Piece::Kind::kText:
      WriteText(piece.text);
      break;
    case Piece::Kind::kNative:
      WriteNative(piece.text);
      break;
    case Piece::Kind::kEchoedNative:
      WriteEchoedNative(piece.text);
      break;
    case Piece::Kind::kEscapedNative:
      WriteEscapedNative(piece.text);
      break;
  }
}

void TextOutput::WriteMessage(std::string_view pattern, std::initializer_list<Piece> pieces) {
  WalkPattern(
      pattern, pieces.size(), [this](std::string_view literal) { WriteText(literal); },
      [this, &pieces](std::size_t index) { WritePiece(pieces.begin()[index]); });
}

void TextOutput::WriteBytes(std::string_view text) {
  if (failed_ || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) NoteFailure();
}

void TextOutput::NoteFailure() {
  if (failed_) return;
  failed_ = true;
  error_ = errno != 0 ? errno : EIO;
}

void TextOutput::Flush() {
  if (!failed_ && std::fflush(stream_) != 0) NoteFailure();
}

bool TextOutput::Finish() {
  Flush();
  if (!failed_ && std::ferror(stream_)) NoteFailure();
  return !failed_;
}

void TextOutput::WriteEchoedNative(std::string_view text) {
  if (device_ == Device::kBytes) {
    WriteNative(text);
  } else {
    WriteEscapedNative(text);
  }
}

void TextOutput::WriteEscapedShiftJis(std::string_view bytes) {
  // A terminal in some other character set may take bytes of a Shift_JIS
  // character, such as 0x9B, as the start of a control sequence, unless
  // they are converted for it.
  WriteShiftJis(
      EscapeShiftJis(bytes, device_ == Device::kOtherTerminal && encoding_ != Encoding::kOther));
}

void TextOutput::WriteEscapedNative(std::string_view text) {
  WriteNative(EscapeNative(text, device_ == Device::kOtherTerminal));
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char byte) {
  out += "\\x";
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0xF]);
}

bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }
bool IsHalfWidthKana(unsigned char byte) { return byte >= 0xA1 && byte <= 0xDF; }

}  // namespace

std::string EscapeShiftJis(std::string_view bytes, bool asciiOnly) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\\' || byte == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
    } else if (!asciiOnly && IsHalfWidthKana(byte)) {
      out.push_back(static_cast<char>(byte));
    } else if (!asciiOnly && IsLeadByte(byte) && i + 1 < bytes.size() &&
               IsTrailByte(static_cast<unsigned char>(bytes[i + 1])) &&
               ConvertsAsCp932(byte, static_cast<unsigned char>(bytes[i + 1]))) {
      out.append(bytes.substr(i, 2));
      ++i;
    } else {
      AppendEscaped(out, byte);
    }
  }
  return out;
}

std::string EscapeNative(std::string_view text, bool c1Too) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F || (c1Too && byte >= 0x80 && byte <= 0x9F)) {
      AppendEscaped(out, byte);
    } else if (!c1Too && byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080..U+009F in UTF-8: the C1 controls, CSI among them.
      AppendEscaped(out, byte);
      AppendEscaped(out, next);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace console
