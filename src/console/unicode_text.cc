#include "console/unicode_text.h"

#include <cerrno>
#include <cstddef>

#ifdef _WIN32
#include <windows.h>

#include "port/windows_text.h"
#else
#include <iconv.h>
#endif

namespace console {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t lowest = 0;
  char32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
    point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
    point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

#ifdef _WIN32

// Character by character, so that a byte that does not convert becomes
// U+FFFD rather than the code page's default character. Windows maps the
// single bytes that CP932 leaves undefined (0x80, 0xA0, 0xFD..0xFF) to code
// points of their own; they are no character here, as with iconv.
std::string ShiftJisToUtf8(std::string_view bytes) {
  constexpr UINT kShiftJisCodePage = 932;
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
  return d88::port::ToUtf8(wide);
}

std::string Utf8ToShiftJis(std::string_view text) {
  return d88::port::Narrow(d88::port::ToWide(ValidUtf8(text), CP_UTF8), 932);
}

#else

namespace {

// `text` through `converter`, 256 bytes of output at a time. Where iconv
// meets input it cannot convert, `skip` appends what stands for it to the
// output and returns how many input bytes it stands for.
template <typename Skip>
std::string Convert(iconv_t converter, std::string_view text, Skip skip) {
  std::string out;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char chunk[256];
  while (inLeft > 0) {
    char* next = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
    out.append(chunk, static_cast<std::size_t>(next - chunk));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    const std::size_t skipped = skip(std::string_view(in, inLeft), out);
    in += skipped;
    inLeft -= skipped;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  return out;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view bytes) {
  // CP932, not SHIFT_JIS: glibc's SHIFT_JIS turns \ and ~ into yen and
  // overline signs. The C library of WebAssembly builds (musl) knows no
  // CP932; its SHIFT_JIS keeps ASCII as it is, and lacks only the NEC and
  // IBM additions of CP932.
  static const iconv_t converter = [] {
    const iconv_t cp932 = iconv_open("UTF-8", "CP932");
    return cp932 != reinterpret_cast<iconv_t>(-1) ? cp932 : iconv_open("UTF-8", "SHIFT_JIS");
  }();
  if (converter == reinterpret_cast<iconv_t>(-1)) return ValidUtf8(bytes);
  // A byte that is not Shift_JIS, or a lead byte with nothing after it.
  const std::string out = Convert(converter, bytes, [](std::string_view, std::string& made) {
    made += kReplacement;
    return std::size_t{1};
  });
  // What iconv made is UTF-8; the check costs little and keeps a promise.
  return ValidUtf8(out);
}

std::string Utf8ToShiftJis(std::string_view text) {
  static const iconv_t converter = [] {
    const iconv_t cp932 = iconv_open("CP932", "UTF-8");
    return cp932 != reinterpret_cast<iconv_t>(-1) ? cp932 : iconv_open("SHIFT_JIS", "UTF-8");
  }();
  if (converter == reinterpret_cast<iconv_t>(-1))
    return text.empty() ? std::string() : std::string("?");
  // A character CP932 lacks: skip the whole of it.
  return Convert(converter, ValidUtf8(text), [](std::string_view left, std::string& made) {
    made.push_back('?');
    std::size_t skip = 1;
    while (skip < left.size() && IsContinuation(static_cast<unsigned char>(left[skip]))) ++skip;
    return skip;
  });
}

#endif

}  // namespace console
