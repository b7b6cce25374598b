// The judgement of a file just opened (file_format.h), made from its bytes
// through the reader's buffered file, and a raw 2D image or an ImageDisk
// file put under it.

#ifndef D88_READER_FORMAT_JUDGE_H_
#define D88_READER_FORMAT_JUDGE_H_

#include "d88reader/file_format.h"
#include "reader/buffered_file.h"

namespace d88 {

// What the file `file` has just opened is. A raw 2D image is then read
// through Raw2DFile, as the D88 file it is, and an ImageDisk file through
// ImageDiskFile. A file that starts with the ImageDisk signature is read as
// far as its comment's end, and an ImageDisk file then whole, to index its
// track records; a read error before the comment's end keeps the judgement
// from being made. Of any other file it reads the first header and, of
// a file whose size is not known (a stream's copy), single bytes as far as
// the rule needs: the first image's disk size, or kRaw2DFileSize + 1. A
// read error that keeps the judgement from being made, or a stream whose
// end was not seen (past the stream limit, or its copy failed), leaves it at
// a D88 file without a problem: what was not read is what there is to say.
FileJudgement JudgeOpenedFile(BufferedFile& file);

}  // namespace d88

#endif  // D88_READER_FORMAT_JUDGE_H_
