// The d88cut program's command line.

#ifndef D88_D88CUT_DRIVER_H_
#define D88_D88CUT_DRIVER_H_

#include <cstdio>

#include "cut/cut_images.h"

// Runs d88cut on the argument vector (argv[0] the program name, argv[1] the
// D88 file or raw 2D image, "-" for standard input) with the current
// directory as the place for output files.
// Progress goes to `out`, errors to `err`. Returns the exit status
// (CutImages): 1 for a wrong argument count, an image file that cannot be
// opened or read, or progress that could not be written, otherwise 0.
// May be called any number of times in one process.
int RunD88Cut(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

#endif  // D88_D88CUT_DRIVER_H_
