// Writing one output file of d88cut into the current directory, all or
// nothing.
//
// The bytes go to a new temporary file ".d88cut-XXXXXX" in the current
// directory, which is renamed over `name` only once it is completely written
// and closed. An existing file of that name is thus either replaced whole or
// left exactly as it was, and a symbolic link of that name is replaced
// rather than written through. This is the cutter's only platform-specific
// code.

#ifndef D88_CUTTER_OUTPUT_FILE_H_
#define D88_CUTTER_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Prefix of the temporary files; no output name of the tool starts with it.
inline constexpr char kTemporaryPrefix[] = ".d88cut-";

// Writes `size` bytes from `data` to the file `name`, creating or replacing
// it. On failure returns false with the system's reason in `reason`, and no
// temporary file is left behind.
bool WriteOutputFile(const char* name, const std::uint8_t* data, std::size_t size,
                     std::string& reason);

// From now on, a process that is interrupted while WriteOutputFile has a
// temporary file removes it, leaving an existing file of the name as it
// was, and then ends as the interruption would have ended it: on POSIX
// SIGINT, SIGTERM and SIGHUP (one the process was started with ignored stays
// ignored), re-raised with their default action; on Windows Ctrl+C,
// Ctrl+Break and the closing of the console, with status
// STATUS_CONTROL_C_EXIT. A program calls it once, at its start.
void RemoveTemporaryFileOnInterrupt();

#endif  // D88_CUTTER_OUTPUT_FILE_H_
