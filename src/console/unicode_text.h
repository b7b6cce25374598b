// Text for machine-readable output, which is UTF-8 throughout: Shift_JIS
// bytes from an image decoded, and bytes that should be UTF-8 (paths) made
// sure to be.

#ifndef D88_CONSOLE_UNICODE_TEXT_H_
#define D88_CONSOLE_UNICODE_TEXT_H_

#include <string>
#include <string_view>

namespace console {

// Shift_JIS bytes (CP932) as UTF-8; each byte that does not make a
// character becomes U+FFFD.
std::string ShiftJisToUtf8(std::string_view bytes);

// UTF-8 text in Shift_JIS (CP932); a character that CP932 lacks, or a byte
// that is not UTF-8, becomes "?".
std::string Utf8ToShiftJis(std::string_view text);

// `text` with each byte that is not part of a valid UTF-8 sequence (a
// stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, a code point past U+10FFFF) replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace console

#endif  // D88_CONSOLE_UNICODE_TEXT_H_
