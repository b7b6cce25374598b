// The d88cut program's command line.

#ifndef D88_D88CUT_DRIVER_H_
#define D88_D88CUT_DRIVER_H_

#include <cstdio>

#include "console/explorer.h"
#include "cutter/cut_images.h"

namespace d88cut {

// Runs d88cut on the argument vector (argv[0] the program name, argv[1] the
// D88 file or raw 2D image, "-" for standard input) with the current
// directory as the place for output files. An argv[1] of --help or
// --version, where no file has that name, writes the help or the version to
// `out` instead.
// Progress goes to `out`, errors to `err`. Returns the exit status
// (CutImages): 1 for a wrong argument count, an image file that cannot be
// opened or read, or progress that could not be written, otherwise 0.
// May be called any number of times in one process.
//
// Started by Explorer (`launch`), after the usage line d88cut says how to
// use it; with a file it cuts into the D88 file's folder (the current
// directory of a dropped file is none the person chose, so this changes the
// current directory) and says which folder; either way it waits for Enter
// before it ends. The words are in the user's language.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        const console::Launch& launch = console::Launch());

}  // namespace d88cut

#endif  // D88_D88CUT_DRIVER_H_
