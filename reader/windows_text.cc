/*
 * Converts text between a code page and UTF-16 for the Windows API, and turns system error codes
 * into UTF-8 messages. Each conversion calls the API twice: once with no buffer to learn the
 * length, then into a string of exactly that length. Narrow serves both ToUtf8 and ToAnsiCodePage,
 * and SystemMessage builds on ToUtf8.
 */
#include "reader/windows_text.h"

#include <windows.h>

namespace d88 {

std::wstring ToWide(std::string_view text, unsigned codePage) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  // A failed conversion reports zero, so it yields an empty string rather than an error.
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

namespace {

std::string Narrow(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

std::string ToUtf8(std::wstring_view wide) { return Narrow(wide, CP_UTF8); }
std::string ToAnsiCodePage(std::wstring_view wide) { return Narrow(wide, CP_ACP); }

std::string SystemMessage(std::uint32_t code) {
  wchar_t text[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, 512, nullptr);
  std::string message = ToUtf8(std::wstring_view(text, length));
  // A message ending in ".\r\n" loses all three characters; if FormatMessageW found nothing, the
  // message stays empty and falls back to the code.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace d88
