#include "console/text_output.h"

#include "console/unicode_text.h"

#include <algorithm>
#include <cerrno>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "port/windows_text.h"
#else
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>
#endif

namespace console {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}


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

#else

TextOutput::Device TerminalDevice(std::FILE* stream) {
  const int descriptor = fileno(stream);
  if (descriptor < 0 || !isatty(descriptor)) return TextOutput::Device::kBytes;
  // The environment's character set, without touching the process's locale.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return TextOutput::Device::kOtherTerminal;
  std::string codeset;
  for (const char* c = nl_langinfo_l(CODESET, locale); *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') {
      codeset.push_back(static_cast<char>(*c - 'a' + 'A'));
    } else if (*c != '-' && *c != '_') {
      codeset.push_back(*c);
    }
  }
  freelocale(locale);
  if (codeset == "UTF8") return TextOutput::Device::kUtf8Terminal;
  if (codeset == "SHIFTJIS" || codeset == "SJIS" || codeset == "CP932" ||
      codeset == "WINDOWS31J" || codeset == "MS932") {
    return TextOutput::Device::kShiftJisTerminal;
  }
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
  const bool converted = iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  return converted;
}

#endif

}  // namespace

TextOutput::TextOutput(std::FILE* stream) : stream_(stream) {
#ifdef _WIN32
  if (ConsoleOf(stream) != nullptr) device_ = Device::kWindowsConsole;
#else
  device_ = TerminalDevice(stream);
#endif
}

void TextOutput::WriteShiftJis(std::string_view text) {
#ifdef _WIN32
  if (device_ == Device::kWindowsConsole) {
    WriteConsoleText(ConsoleOf(stream_), stream_, d88::port::ToWide(text, kShiftJisCodePage));
    return;
  }
#else
  if (device_ == Device::kUtf8Terminal && !IsAscii(text)) {
    WriteBytes(ShiftJisToUtf8(text));
    return;
  }
#endif
  WriteBytes(text);
}

void TextOutput::WriteNative(std::string_view text) {
#ifdef _WIN32
  if (device_ == Device::kWindowsConsole) {
    WriteConsoleText(ConsoleOf(stream_), stream_, d88::port::ToWide(text, CP_UTF8));
    return;
  }
  if (!IsAscii(text)) {
    WriteBytes(d88::port::ToAnsiCodePage(d88::port::ToWide(text, CP_UTF8)));
    return;
  }
#endif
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
  // character, such as 0x9B, as the start of a control sequence.
  WriteShiftJis(EscapeShiftJis(bytes, device_ == Device::kOtherTerminal));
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

bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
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
