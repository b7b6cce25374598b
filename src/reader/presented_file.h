// A file the reader reads in place of the one it opened: a raw 2D image or
// an ImageDisk file shown as the D88 file of its disk. Its data bytes come
// from the file opened, at other offsets; a read error is told at the
// offset of the file opened, where a person looking at it finds the bad
// spot.

#ifndef D88_READER_PRESENTED_FILE_H_
#define D88_READER_PRESENTED_FILE_H_

#include <cstdint>

#include "d88reader/file.h"

namespace d88 {

class PresentedFile : public RandomAccessFile {
 public:
  // The offset in the file underneath of the first byte at or after
  // `offset` of this one that comes from there: the byte itself for a data
  // byte, the next data byte for a made-up one (a header), the end of the
  // data past the last.
  virtual std::int64_t SourceOffset(std::int64_t offset) const = 0;
};

}  // namespace d88

#endif  // D88_READER_PRESENTED_FILE_H_
