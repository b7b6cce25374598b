// The programs' text on Windows: consoles through WriteConsoleW, every
// conversion through the system's code pages, and the system's words in
// English.

#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "port/console.h"
#include "port/windows_text.h"

namespace port {
namespace {

constexpr UINT kShiftJisCodePage = 932;

HANDLE ConsoleOf(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return nullptr;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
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

// UTF-16 in code page `codePage`, each character it lacks as "?" rather
// than the nearest it has (e for é).
std::string NarrowOrQuestionMark(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return std::string();
  if (codePage == CP_UTF8) return ToUtf8(wide);
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                         0, "?", nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), length, "?",
                      nullptr);
  return out;
}

// The code page of a character set's name: "CP932", "932", "UTF-8".
UINT CodePageNamed(const std::string& name) {
  if (name == "UTF-8") return CP_UTF8;
  const std::size_t digits = name.find_first_of("0123456789");
  return digits == std::string::npos
             ? CP_ACP
             : static_cast<UINT>(std::strtoul(name.c_str() + digits, nullptr, 10));
}

}  // namespace

StreamKind KindOfStream(std::FILE* stream) {
  return ConsoleOf(stream) != nullptr ? StreamKind::kConsole : StreamKind::kFile;
}

StreamCharset CharsetOfStreams() { return {Charset::kShiftJis, "CP932"}; }

std::string NativeForStream(std::string_view text) {
  const std::wstring wide = ToWide(text, CP_UTF8);
  std::string narrow;
  if (NarrowWhole(wide, kShiftJisCodePage, narrow)) return narrow;
  return ToAnsiCodePage(wide);
}

void WriteToConsole(std::FILE* stream, std::string_view utf8) {
  const HANDLE console = ConsoleOf(stream);
  if (console == nullptr) return;
  // Lines end in CR LF on the console, as the C runtime's text mode writes
  // them everywhere else.
  std::wstring lines;
  for (const wchar_t c : ToWide(utf8, CP_UTF8)) {
    if (c == L'\n') lines.push_back(L'\r');
    lines.push_back(c);
  }
  // Whatever went through the C runtime's buffer comes first.
  std::fflush(stream);
  DWORD written = 0;
  WriteConsoleW(console, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

// Character by character, so that a byte that does not convert becomes
// U+FFFD rather than the code page's default character. Windows maps the
// single bytes that CP932 leaves undefined (0x80, 0xA0, 0xFD..0xFF) to code
// points of their own; they are no character here, as with iconv.
std::string ShiftJisToUtf8(std::string_view bytes) {
  const auto isLead = [](unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  };
  const auto isUndefined = [](unsigned char byte) {
    return byte == 0x80 || byte == 0xA0 || byte >= 0xFD;
  };
  std::wstring wide;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const int length = isLead(byte) && i + 1 < bytes.size() ? 2 : 1;
    wchar_t character[2];
    const int converted = isUndefined(byte)
                              ? 0
                              : MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS,
                                                    bytes.data() + i, length, character, 2);
    if (converted > 0) {
      wide.append(character, static_cast<std::size_t>(converted));
      i += static_cast<std::size_t>(length);
    } else {
      wide.push_back(L'\xFFFD');
      ++i;
    }
  }
  return ToUtf8(wide);
}

std::string Utf8ToShiftJis(std::string_view utf8) {
  return NarrowOrQuestionMark(ToWide(utf8, CP_UTF8), kShiftJisCodePage);
}

bool IsShiftJisPair(unsigned char lead, unsigned char trail) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t wide[2];
  return MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1;
}

class CharsetEncoder::State {
 public:
  explicit State(const std::string& name) : codePage(CodePageNamed(name)) {}
  UINT codePage;
};

CharsetEncoder::CharsetEncoder(const std::string& name) : state_(std::make_unique<State>(name)) {}
CharsetEncoder::~CharsetEncoder() = default;

std::string CharsetEncoder::Encode(std::string_view utf8) {
  return NarrowOrQuestionMark(ToWide(utf8, CP_UTF8), state_->codePage);
}

bool CharsetEncoder::EncodesWhole(std::string_view utf8) {
  std::string out;
  return NarrowWhole(ToWide(utf8, CP_UTF8), state_->codePage, out);
}

std::string SystemErrorText(const d88::SystemError& error) {
  if (error.native != 0) return SystemMessage(error.native);
  return error.number != 0 ? std::strerror(error.number) : std::string();
}

}  // namespace port
