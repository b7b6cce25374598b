// The d88merge run: command line, the merge of the dumps named, and its
// report.

#ifndef D88_D88MERGE_D88MERGE_H_
#define D88_D88MERGE_D88MERGE_H_

#include <cstdio>

#include "console/explorer.h"

namespace d88merge {

// Runs d88merge on the argument vector (argv[0] the program name): merges
// the dumps named into the D88 file that -o names, written whole or not at
// all; a dump named "-" is standard input. The report goes to `out`, errors
// to `err`. Returns the exit status: 0 when the output was written, 1 for a
// usage error, a dump that cannot be opened or is no D88 file, an output
// that cannot be written (then nothing is replaced), or a read error in a
// dump (the output is written from what was read) or on `out`.
//
// Started by Explorer (`launch`), the files dropped onto the program are
// the dumps, and the output, without -o, is merged.d88 in the first one's
// folder, which it names; without a dump it says how to use it; either way
// it waits for Enter before it ends.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        const console::Launch& launch = console::Launch());

}  // namespace d88merge

#endif  // D88_D88MERGE_D88MERGE_H_
