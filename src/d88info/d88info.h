// The d88info run: command line, and the report of each file named.

#ifndef D88_D88INFO_D88INFO_H_
#define D88_D88INFO_D88INFO_H_

#include <cstdio>

namespace d88info {

// Runs d88info on the argument vector (argv[0] the program name). Reports go
// to `out`, errors to `err`; a file named "-" is standard input. Returns the
// exit status: 0 when every file was reported, one that is no D88 file too,
// 1 when any could not be opened or read, 2 for a usage error.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace d88info

#endif  // D88_D88INFO_D88INFO_H_
