// The d88cut run over the images of one D88 file (or raw 2D image, which the
// reader reads as one): recognition of each disk image, and the cutting of
// its files. How a file is read does not depend on what the reader judges
// it to be (d88reader/file_format.h): a file that is no D88 file is read as
// one all the same.

#ifndef D88_CUTTER_CUT_IMAGES_H_
#define D88_CUTTER_CUT_IMAGES_H_

#include <cstdio>
#include <memory>

#include "cut/output_files.h"
#include "d88reader/file.h"

// Cuts the images of the D88 file `path`, or of `file` when given (already
// open, named `path` in the lines), into `files`. Progress goes to `out`,
// errors to `err`; the two may be one stream, which then holds the lines in
// the order d88cut prints them. A failing `out` stops nothing but its own
// lines, and is said on `err` at the end. Returns the exit status: 1 when
// the file cannot be opened, a read error lost bytes of it, or `out` failed,
// otherwise 0. May be called any number of times in one process.
int CutImages(const char* path, std::unique_ptr<d88::RandomAccessFile> file, std::FILE* out,
              std::FILE* err, OutputFiles& files = CurrentDirectory());

// As CutImages, of the process's standard input, named `name` in the lines.
int CutStandardInput(const char* name, std::FILE* out, std::FILE* err,
                     OutputFiles& files = CurrentDirectory());

#endif  // D88_CUTTER_CUT_IMAGES_H_
