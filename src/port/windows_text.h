// Text at the Windows API: UTF-8, which the programs use inside, to and from
// UTF-16, which Windows takes and gives, and the system's message for an
// error code. Windows only.
//
// Defined here, inline, so that the reader's file seam, compiled into the
// reader library, shares them with the rest of the platform code without
// linking it.

#ifndef D88_PORT_WINDOWS_TEXT_H_
#define D88_PORT_WINDOWS_TEXT_H_

#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace port {

// `text` in code page `codePage` (CP_UTF8, 932, ...) as UTF-16; bytes that do
// not convert become U+FFFD.
inline std::wstring ToWide(std::string_view text, unsigned codePage) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

// UTF-16 in code page `codePage`.
inline std::string Narrow(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// UTF-16 as UTF-8.
inline std::string ToUtf8(std::wstring_view wide) { return Narrow(wide, CP_UTF8); }
// UTF-16 in the ANSI code page, for narrow output that is no console.
inline std::string ToAnsiCodePage(std::wstring_view wide) { return Narrow(wide, CP_ACP); }

// The system's text for error `code` (GetLastError()) in English, as the C
// library's words are on POSIX, without a final full stop or line end; "error
// N" where Windows has no English text for it.
inline std::string SystemMessage(std::uint32_t code) {
  wchar_t text[512] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, 512, nullptr);
  std::string message = ToUtf8(std::wstring_view(text, length));
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace port

#endif  // _WIN32

#endif  // D88_PORT_WINDOWS_TEXT_H_
