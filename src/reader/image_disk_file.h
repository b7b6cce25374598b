// An ImageDisk file read as the one-image D88 file of its disk
// (file_format.h). Opening it walks its track records once and keeps an
// index of the sectors it shows: where each one's data lies in the
// ImageDisk file, or the one byte a compressed sector repeats. The image
// header and every sector header are made up from the index, data bytes
// are read from the ImageDisk file as they are asked for, and compressed
// sectors are expanded as they are read. Everything that reads D88 files
// reads it unchanged.
//
//   +0                  image header: disk size, media from the data rate
//                       and cylinders, the shown tracks in the table
//   +688                the records of the first shown track, in the
//                       order of its sector numbering map, each a sector
//                       header and the sector's data (none for an
//                       unavailable sector); then the next track's
//   after a read error  a record that cannot be read ends the track the
//                       walk was in; one more at the end, for every track
//                       the walk had not seen: reading them reads the bad
//                       spot of the ImageDisk file again
//
// The index holds at most the table's 164 tracks of 255 sectors, whatever
// the file claims: track records past the table or repeated are walked
// over and not kept, and the walk ends after 512 track records. Sector
// sizes come from 16-bit fields, so a record always fits the D88 data size
// field, and a track that would carry the D88 file past 2^31 - 1 bytes is
// left out with those after it. A read error is reported at its offset in
// the ImageDisk file (SourceOffset).

#ifndef D88_READER_IMAGE_DISK_FILE_H_
#define D88_READER_IMAGE_DISK_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d88reader/file.h"
#include "d88reader/file_format.h"
#include "reader/buffered_file.h"
#include "reader/presented_file.h"

namespace d88 {

// The layout of an ImageDisk file.

// Mode bytes 0..kImageDiskModes - 1; MFM from kImageDiskFirstMfmMode on,
// each density at 500, 300, 250 kbps in turn.
inline constexpr std::int32_t kImageDiskModes = 6;
inline constexpr std::int32_t kImageDiskFirstMfmMode = 3;
// The mode of 500 kbps FM and of 500 kbps MFM, modulo kImageDiskFirstMfmMode.
inline constexpr std::int32_t kImageDisk500Kbps = 0;
// A track record's bytes before its maps: mode, cylinder, head, sector
// count, size code.
inline constexpr std::int32_t kImageDiskTrackHeaderSize = 5;
inline constexpr std::int32_t kImageDiskModeOffset = 0;
inline constexpr std::int32_t kImageDiskCylinderOffset = 1;
inline constexpr std::int32_t kImageDiskHeadOffset = 2;
inline constexpr std::int32_t kImageDiskCountOffset = 3;
inline constexpr std::int32_t kImageDiskSizeCodeOffset = 4;
// Head byte: the head, and which maps follow the numbering map.
inline constexpr std::uint8_t kImageDiskHeadBit = 0x01;
inline constexpr std::uint8_t kImageDiskCylinderMapFlag = 0x80;
inline constexpr std::uint8_t kImageDiskHeadMapFlag = 0x40;
// Size codes 0..kImageDiskLargestSizeCode; kImageDiskSizeTable: a table of
// 2-byte sizes follows the maps.
inline constexpr std::int32_t kImageDiskLargestSizeCode = 6;
inline constexpr std::int32_t kImageDiskSizeTable = 0xFF;
inline constexpr std::int32_t kImageDiskSizeEntrySize = 2;
// Data record types 0..kImageDiskRecordTypes - 1. Type 0 holds no data;
// of any other, type - 1 is a set of kImageDisk*Bit.
inline constexpr std::int32_t kImageDiskRecordTypes = 9;
inline constexpr std::uint8_t kImageDiskUnavailable = 0;
inline constexpr std::uint8_t kImageDiskCompressedBit = 0x01;
inline constexpr std::uint8_t kImageDiskDeletedBit = 0x02;
inline constexpr std::uint8_t kImageDiskErrorBit = 0x04;

// What the walk of an ImageDisk file's track records found: the D88 file
// it is shown as, short of its sector data.
struct ImageDiskLayout {
  struct Sector {
    // A sector with data: where its bytes lie in the ImageDisk file; a
    // compressed one: the byte it repeats.
    std::int64_t data = 0;
    std::int32_t record = 0;  // where its record starts in the D88 file
    std::uint16_t size = 0;   // its data bytes in the D88 file
    std::uint8_t id[kSectorIdSize] = {};
    std::uint8_t type = 0;   // its data record's type
    std::uint8_t count = 0;  // sectors shown of its track
    bool fm = false;
  };

  std::uint8_t header[kHeaderSize] = {};
  std::vector<Sector> sectors;  // in D88 file order
  std::int32_t size = kHeaderSize;
  ImageDiskProblem problem;
  // Where a read error ended the walk, which records of type kUnreadable
  // stand for; -1 when none did.
  std::int64_t unreadAt = -1;

  // The bytes of the sector header of `sector`.
  static void SectorHeader(const Sector& sector, std::uint8_t (&header)[kSectorHeaderSize]);
};

// Walks the track records of the ImageDisk file `file` has open, from
// `tracksFrom` (just past the comment's end) to its end or its first fault.
// Reads through `file`, so its reporter is told of a read error; a read
// that failed at `failedAt` already (-1: none) is not asked again.
ImageDiskLayout ReadImageDiskLayout(BufferedFile& file, std::int64_t tracksFrom,
                                    std::int64_t failedAt = -1);

class ImageDiskFile : public PresentedFile {
 public:
  // Reads the ImageDisk file `imageDisk`, whose track records `layout`
  // gives.
  ImageDiskFile(std::unique_ptr<RandomAccessFile> imageDisk, ImageDiskLayout layout);

  // A read error, or the end, of the ImageDisk file ends a read at the
  // first byte that would have come from there; a read that ends at once
  // returns the error or 0.
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override;
  // The D88 file's size, or -1 when the ImageDisk file's size is not known
  // (a stream's copy).
  std::int64_t Size() const override;
  std::int64_t SourceOffset(std::int64_t offset) const override;

 private:
  // Reads into `data_` the ImageDisk bytes from `from` on that the data of
  // sector `index`, and of those after it up to `end` of the D88 file, need:
  // one read of at most `length` + kFetchGap bytes while their data lie
  // close. False when fewer arrived, before the end of the ImageDisk file
  // or a read error (`failed`, with `error`).
  bool Fetch(std::size_t index, std::int64_t from, std::int64_t end, std::int32_t length,
             SystemError& error, bool& failed);

  std::unique_ptr<RandomAccessFile> imageDisk_;
  ImageDiskLayout layout_;
  std::int64_t dataEnd_ = 0;        // past the last sector data in the ImageDisk file
  std::vector<std::uint8_t> data_;  // ImageDisk bytes of the read under way
  std::int64_t dataFrom_ = 0;
  std::int64_t dataLength_ = 0;
};

}  // namespace d88

#endif  // D88_READER_IMAGE_DISK_FILE_H_
