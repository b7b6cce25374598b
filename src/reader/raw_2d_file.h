// A raw 2D image read as the one-image D88 file it is (file_format.h): the
// header and every 16-byte sector header are made up here, the sector data
// are the raw bytes underneath, read as they are asked for. Everything that
// reads D88 files reads it unchanged.
//
//   +0                  image header: disk size kRaw2DAsD88Size, media 2D,
//                       tracks 0..79 in the table, the rest 0
//   +688 + k x 272      sector k of the raw file (k = 16 x track + R - 1):
//                       its sector header, then its 256 bytes, which lie
//                       at k x 256 in the raw file

#ifndef D88_READER_RAW_2D_FILE_H_
#define D88_READER_RAW_2D_FILE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "d88reader/file.h"
#include "d88reader/file_format.h"
#include "reader/presented_file.h"

namespace d88 {

class Raw2DFile : public PresentedFile {
 public:
  // Reads the raw image `raw`, which holds kRaw2DFileSize bytes.
  explicit Raw2DFile(std::unique_ptr<RandomAccessFile> raw);

  // A read error, or the end, of the raw file ends a read at the first byte
  // that would have come from there; a read that ends at once returns the
  // error or 0.
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override;
  // kRaw2DAsD88Size, or -1 when the raw file's size is not known (a
  // stream's copy).
  std::int64_t Size() const override;
  std::int64_t SourceOffset(std::int64_t offset) const override;

  // The bytes of the made-up image header.
  static void Header(std::uint8_t (&header)[kHeaderSize]);
  // The bytes of the sector header of sector `k` (0..1279) of the raw file.
  static void SectorHeader(std::int32_t k, std::uint8_t (&header)[kSectorHeaderSize]);

 private:
  std::unique_ptr<RandomAccessFile> raw_;
  std::uint8_t header_[kHeaderSize];
  std::vector<std::uint8_t> data_;  // raw bytes of the read under way
};

}  // namespace d88

#endif  // D88_READER_RAW_2D_FILE_H_
