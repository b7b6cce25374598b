// Builds ImageDisk files (d88reader/file_format.h) in memory for tests,
// d88gen and fuzz seeds: field by field, so that a malformed file takes a
// line, or as the ImageDisk file of the same disk as a D88 image.
//
//   d88test::ImageDisk disk = d88test::ImageDiskOf(d88test::StandardImage(80));
//   disk.tracks[3].records[2].type = 9;   // a record type past 8
//   std::vector<std::uint8_t> bytes = disk.Build();

#ifndef D88_SUPPORT_IMAGE_DISK_BUILDER_H_
#define D88_SUPPORT_IMAGE_DISK_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/image_builder.h"

namespace d88test {

// Data record types.
inline constexpr std::uint8_t kImdUnavailable = 0;
inline constexpr std::uint8_t kImdNormal = 1;
inline constexpr std::uint8_t kImdCompressed = 2;
inline constexpr std::uint8_t kImdDeleted = 3;
inline constexpr std::uint8_t kImdCompressedDeleted = 4;
inline constexpr std::uint8_t kImdError = 5;
inline constexpr std::uint8_t kImdCompressedError = 6;
inline constexpr std::uint8_t kImdDeletedError = 7;
inline constexpr std::uint8_t kImdCompressedDeletedError = 8;

// The size code of a track whose sizes a table gives.
inline constexpr std::uint8_t kImdSizeTable = 0xFF;

// Data rates: the mode byte is the rate's number, plus kImdMfm for MFM.
enum class DataRate : std::uint8_t { k500Kbps = 0, k300Kbps = 1, k250Kbps = 2 };
inline constexpr std::uint8_t kImdMfm = 3;

// The mode byte of a track read at `rate`, in FM or MFM.
constexpr std::uint8_t ImdMode(DataRate rate, bool fm) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(rate) + (fm ? 0 : kImdMfm));
}

struct ImdRecord {
  std::uint8_t type = kImdNormal;
  // The bytes after the type, written as they are: the sector's bytes, the
  // one byte of a compressed record, none for an unavailable sector.
  std::vector<std::uint8_t> bytes;
};

struct ImdTrack {
  std::uint8_t mode = ImdMode(DataRate::k250Kbps, false);
  std::uint8_t cylinder = 0;
  // Written with the map flags of the maps below set.
  std::uint8_t head = 0;
  std::uint8_t sizeCode = 1;
  std::optional<std::uint8_t> count;  // default: numbers.size()
  std::vector<std::uint8_t> numbers;  // the sector numbering map
  std::optional<std::vector<std::uint8_t>> cylinders;
  std::optional<std::vector<std::uint8_t>> heads;
  std::optional<std::vector<std::uint16_t>> sizes;  // written whenever set
  std::vector<ImdRecord> records;

  std::vector<std::uint8_t> Build() const;
};

struct ImageDisk {
  // Its header line and comment; Build ends it with 0x1A.
  std::string comment = "IMD 1.18: 13/12/2026 08:00:00\r\nMade by the tests\r\n";
  std::vector<ImdTrack> tracks;
  std::vector<std::uint8_t> trailer;  // raw bytes after the last track record

  std::vector<std::uint8_t> Build() const;
};

// The ImageDisk file of the same disk as `image`: each track of it, in
// track order, as a track record of cylinder index / 2 and head index % 2,
// at `rate`, FM where its records' density says so. The maps of C and H only
// where a record's ID differs from the track's, a size table only where its
// records' sizes differ from one 128 << N. A record's type comes from its
// status and deleted-data mark: normal, deleted data (0x10, mark 0x10), data
// CRC error (0xB0, the mark for deleted data), or unavailable (no data
// mark, 0xF0, and no data); with `compress`, data of one byte repeated is a
// compressed record. Throws std::invalid_argument for what an ImageDisk
// file cannot hold, or that the reader would show otherwise: records of
// both densities on one track, a status or mark of another kind, a count
// that is not the track's records, data whose size N does not give, a track
// of no records. The name, write protection, media and track entries are
// not kept.
ImageDisk ImageDiskOf(const Image& image, DataRate rate = DataRate::k250Kbps, bool compress = true);

}  // namespace d88test

#endif  // D88_SUPPORT_IMAGE_DISK_BUILDER_H_
