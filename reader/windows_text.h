// Text at the Windows API: UTF-8, which the programs use inside, to and from
// UTF-16, which Windows takes and gives, and the system's message for an
// error code. Windows only.

#ifndef D88_READER_WINDOWS_TEXT_H_
#define D88_READER_WINDOWS_TEXT_H_

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <string_view>

namespace d88 {

// `text` in code page `codePage` (CP_UTF8, 932, ...) as UTF-16; bytes that do
// not convert become U+FFFD.
std::wstring ToWide(std::string_view text, unsigned codePage);
// UTF-16 as UTF-8.
std::string ToUtf8(std::wstring_view wide);
// UTF-16 in the ANSI code page, for narrow output that is no console.
std::string ToAnsiCodePage(std::wstring_view wide);

// The system's text for error `code` (GetLastError()), in UTF-8, without a
// final full stop or line end.
std::string SystemMessage(std::uint32_t code);

}  // namespace d88

#endif  // _WIN32

#endif  // D88_READER_WINDOWS_TEXT_H_
