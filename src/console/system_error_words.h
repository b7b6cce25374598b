// The system's errors in words: in the user's language for the errors
// people meet with files, and as a code that never changes, for machines.

#ifndef D88_CONSOLE_SYSTEM_ERROR_WORDS_H_
#define D88_CONSOLE_SYSTEM_ERROR_WORDS_H_

#include <string>

#include "console/messages.h"
#include "d88reader/file.h"

namespace console {

// The words for `error`, UTF-8. The errors people meet with files (no such
// file or directory, permission denied, is a directory, not a directory, no
// space left, a read-only file system, a disk quota, a file too large, an
// I/O error, a broken pipe, and the Windows errors that stand for them) are
// the program's own words, in the language of `messages`; in English they
// are the C library's. Any other error is in the system's own words in
// English (port::SystemErrorText). With Messages(Language::kEnglish), the
// words for a JSON document, which never change with the locale.
std::string SystemErrorWords(const d88::SystemError& error, const Messages& messages);

// A code for `error` that stays the same whatever the language, the
// platform and the version: the name of its errno value ("ENOENT", "EACCES",
// "EISDIR", "ENOTDIR", "ENOSPC", "EROFS", "EDQUOT", "EFBIG", "EIO", "EPIPE",
// and the other common ones), "errno_N" for another errno value N, and
// "windows_N" for a Windows error code N that stands for no errno value.
// "" for no error.
std::string SystemErrorCode(const d88::SystemError& error);

}  // namespace console

#endif  // D88_CONSOLE_SYSTEM_ERROR_WORDS_H_
