// The d88cut run over the images of one D88 file (or raw 2D image, which the
// reader reads as one): recognition of each disk image, and the cutting of
// its files. How a file is read does not depend on what the reader judges
// it to be (d88reader/file_format.h): a file that is no D88 file is read as
// one all the same.

#ifndef D88_CUTTER_CUT_IMAGES_H_
#define D88_CUTTER_CUT_IMAGES_H_

#include <cstdio>

#include "cutter/output_files.h"
#include "facts/file_facts.h"

namespace cutter {

// Cuts the images of `source` into `files`. Progress goes to `out`, errors
// to `err`; the two may be one stream, which then holds the lines in the
// order d88cut prints them. A failing `out` stops nothing but its own
// lines, and is said on `err` at the end. Returns the exit status: 1 when
// the file cannot be opened, a read error lost bytes of it, a file could
// not be written or `out` failed, otherwise 0. May be called any number of
// times in one process.
int CutImages(facts::Source source, std::FILE* out, std::FILE* err,
              OutputFiles& files = CurrentDirectory());

}  // namespace cutter

#endif  // D88_CUTTER_CUT_IMAGES_H_
