// A file of the current directory written all or nothing.
//
// The bytes go to a new temporary file ".d88cut-XXXXXX" in the current
// directory, which is renamed over the file's name only once it is
// completely written and closed. An existing file of that name is thus
// either replaced whole or left exactly as it was, and a symbolic link of
// that name is replaced rather than written through. One file per platform:
// atomic_file_posix.cc, atomic_file_win32.cc.

#ifndef D88_PORT_ATOMIC_FILE_H_
#define D88_PORT_ATOMIC_FILE_H_

#include <cstddef>
#include <cstdint>

#include "d88reader/file.h"

namespace port {

// Prefix of the temporary files; no output name of the tool starts with it.
inline constexpr char kTemporaryPrefix[] = ".d88cut-";

// Writes `size` bytes from `data` to the file `name`, creating or replacing
// it. A file it replaces keeps its permissions: on POSIX the new file takes
// its mode (a file of mode 0400 stays 0400), while a new file takes the
// usual mode under the umask; on Windows a read-only file is not replaced,
// as the system refuses for any program (EACCES). On failure returns false
// with the system's error in `error`, and no temporary file is left behind.
bool WriteAtomically(const char* name, const std::uint8_t* data, std::size_t size,
                     d88::SystemError& error);

// From now on, a process that is interrupted while WriteAtomically has a
// temporary file removes it, leaving an existing file of the name as it
// was, and then ends as the interruption would have ended it. On POSIX that
// is every signal whose default action ends the process and that comes from
// outside it rather than from a fault of its own (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM,
// SIGPROF, and SIGPOLL, SIGPWR and SIGSTKFLT where they exist), re-raised
// with its default action; one the process ignores when this is called
// stays ignored. On Windows it is Ctrl+C, Ctrl+Break and the closing of the
// console, with status STATUS_CONTROL_C_EXIT. A program calls it once, at
// its start, after it has chosen which signals it ignores.
void RemoveTemporaryFileOnInterrupt();

}  // namespace port

#endif  // D88_PORT_ATOMIC_FILE_H_
