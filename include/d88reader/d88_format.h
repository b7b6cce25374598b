// Layout of a D88 disk image file.
//
// A D88 file holds one or more disk images back to back. Each image starts
// with a fixed header; the header's disk size (header included) leads to the
// next image.
//
//   image header, kHeaderSize bytes:
//   +0x00  name, 17 bytes, NUL-padded (at most 16 characters are used)
//   +0x11  reserved, 9 bytes
//   +0x1A  write-protect flag, 1 byte
//   +0x1B  media type, 1 byte
//   +0x1C  disk size, 4 bytes LE: bytes of this image, header included
//   +0x20  track table, kTrackCount x 4 bytes LE: offset of each track's
//          first sector record from the image start; 0 = track absent
//
// A track is a chain of sector records, each a header followed directly by
// the sector's data:
//
//   sector header, kSectorHeaderSize bytes:
//   +0x00  C, H, R, N: the sector ID (cylinder, head, record, size code)
//   +0x04  number of sectors in this track, 2 bytes LE
//   +0x06  density, 1 byte
//   +0x07  deleted-data mark, 1 byte
//   +0x08  status, 1 byte
//   +0x09  reserved, 5 bytes
//   +0x0E  data size, 2 bytes LE: bytes of data after this header
//
// The next record starts at this record + kSectorHeaderSize + data size.

#ifndef D88_READER_D88_FORMAT_H_
#define D88_READER_D88_FORMAT_H_

#include <cstdint>

namespace d88 {

// File.
inline constexpr std::int32_t kMaxDisks = 64;

// Image header.
inline constexpr std::int32_t kHeaderSize = 0x2B0;
inline constexpr std::int32_t kNameOffset = 0x00;
inline constexpr std::int32_t kNameFieldSize = 17;
inline constexpr std::int32_t kNameLength = 16;  // characters kept of the name
inline constexpr std::int32_t kWriteProtectOffset = 0x1A;
// Write-protect flag values: a sound header holds one of the two.
inline constexpr std::int32_t kWriteProtectOff = 0x00;
inline constexpr std::int32_t kWriteProtectOn = 0x10;
inline constexpr std::int32_t kMediaTypeOffset = 0x1B;
inline constexpr std::int32_t kDiskSizeOffset = 0x1C;
inline constexpr std::int32_t kTrackTableOffset = 0x20;
inline constexpr std::int32_t kTrackCount = 164;
inline constexpr std::int32_t kTrackEntrySize = 4;

// Media type byte values.
inline constexpr std::int32_t kMedia2D = 0x00;
inline constexpr std::int32_t kMedia2DD = 0x10;
inline constexpr std::int32_t kMedia2HD = 0x20;

// "2D", "2DD" or "2HD" for a media type byte; null for any other value.
constexpr const char* MediaTypeName(std::int32_t mediaType) {
  switch (mediaType) {
    case kMedia2D:
      return "2D";
    case kMedia2DD:
      return "2DD";
    case kMedia2HD:
      return "2HD";
  }
  return nullptr;
}

static_assert(kTrackTableOffset + kTrackCount * kTrackEntrySize == kHeaderSize,
              "the track table ends the image header");

// Sector header.
inline constexpr std::int32_t kSectorHeaderSize = 0x10;
inline constexpr std::int32_t kIdCOffset = 0x00;
inline constexpr std::int32_t kIdHOffset = 0x01;
inline constexpr std::int32_t kIdROffset = 0x02;
inline constexpr std::int32_t kIdNOffset = 0x03;
inline constexpr std::int32_t kSectorIdSize = 4;
inline constexpr std::int32_t kSectorCountOffset = 0x04;
inline constexpr std::int32_t kDensityOffset = 0x06;
inline constexpr std::int32_t kDeletedMarkOffset = 0x07;
inline constexpr std::int32_t kStatusOffset = 0x08;
inline constexpr std::int32_t kDataSizeOffset = 0x0E;

// Sector of size code n holds kSectorSizeBase << n bytes.
inline constexpr std::int32_t kSectorSizeBase = 128;

// The most records a track's count field can claim.
inline constexpr std::int32_t kMaxTrackRecords = 0xFFFF;

// Density byte: this bit set means FM (single density), clear MFM.
inline constexpr std::uint8_t kDensityFmBit = 0x40;

// Status byte, as the dumping drive saw the sector; only its high four bits
// count. 0x0_ and 0x1_ are sound (0x1_: deleted data), every other value
// an error of the drive.
inline constexpr std::uint8_t kStatusMask = 0xF0;
inline constexpr std::uint8_t kStatusNormal = 0x00;
inline constexpr std::uint8_t kStatusDeleted = 0x10;
inline constexpr std::uint8_t kStatusIdCrcError = 0xA0;
inline constexpr std::uint8_t kStatusDataCrcError = 0xB0;
inline constexpr std::uint8_t kStatusNoAddressMark = 0xE0;
inline constexpr std::uint8_t kStatusNoDataMark = 0xF0;

// Some tools write a track table of only this many entries, so that the
// first track starts at 0x20 + 160 x 4 = 672, inside the usual header.
inline constexpr std::int32_t kShortTrackTableCount = 160;

}  // namespace d88

#endif  // D88_READER_D88_FORMAT_H_
