// The platform's side of a program's process: its command line as UTF-8 on
// Windows, the signals a failed write would bring, how it was started, the
// user's language where the system keeps one, and the files it reads for
// itself. One file per platform: process_posix.cc (a web page's too) and
// process_win32.cc.

#ifndef D88_PORT_PROCESS_H_
#define D88_PORT_PROCESS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "d88reader/file.h"

namespace port {

// The command line as UTF-8, for wmain. Windows only: the C runtime's narrow
// argv holds the arguments in the ANSI code page, in which most Japanese
// file names cannot be written, so the programs take the wide command line
// and go on with UTF-8, which is what the image reader opens on Windows and
// what native text is there. POSIX programs use argv as it is.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, const wchar_t* const* argv);
  int count() const { return static_cast<int>(storage_.size()); }
  // Null-terminated, as argv is.
  const char* const* values() const { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<const char*> pointers_;
};

// From now on a write past the file size limit fails with EFBIG, which the
// program reports, instead of ending the process half-way (SIGXFSZ on
// POSIX; Windows has no such limit).
void ReportWritesPastFileSizeLimit();

// From now on a write to a pipe that nobody reads fails with EPIPE instead
// of ending the process (SIGPIPE on POSIX; Windows always fails the write).
void ReportWritesToClosedPipes();

// True when Windows's Explorer started the program by a double-click, or
// with a file dropped onto it: the console is the program's alone (no cmd,
// PowerShell or Windows Terminal shares it: GetConsoleProcessList counts
// 1), standard input, output and error are all that console, and
// explorer.exe is the parent process. Always false elsewhere.
bool StartedFromExplorer();

// The user's language where the system keeps one apart from the
// environment: on Windows the user's interface language, "ja" for Japanese
// and "en" for any other. "" on POSIX, where the environment's variables
// say (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
std::string InterfaceLanguage();

// The folder of the running program, with a final separator, or "" where it
// cannot be known (a web page).
std::string ProgramFolder();

// Reads the regular file at `path` whole into `bytes` when it holds at most
// `limit` bytes. False, with `bytes` empty, for anything else: no such
// file, a folder, a FIFO or a device (opened without waiting for a writer),
// a file larger than `limit` or one that grows past it, a read error.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes);

// Which file a name, or standard input, stands for: two names of one file
// (a hard link, a symbolic link, another spelling of the path) have the
// same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, symbolic links followed; none where
// that cannot be told (no such file).
std::optional<FileIdentity> IdentityOfPath(const std::string& path);
// The identity of what standard input is (a file it was redirected from, a
// pipe, a terminal); none where that cannot be told.
std::optional<FileIdentity> IdentityOfStandardInput();

// A path of native text as std::filesystem takes it, and back.
std::filesystem::path PathOfNative(std::string_view text);
std::string NativeOfPath(const std::filesystem::path& path);

// An error std::filesystem reported, as the system's error: its errno value,
// or on Windows the Windows error code it holds.
d88::SystemError SystemErrorOf(const std::error_code& code);

}  // namespace port

#endif  // D88_PORT_PROCESS_H_
