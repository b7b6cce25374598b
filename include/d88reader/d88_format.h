/// @file
/// Layout of a D88 disk image file.
///
/// A D88 file holds one or more disk images back to back. Each image starts
/// with a fixed header; the header's disk size (header included) leads to the
/// next image.
///
///     image header, kHeaderSize bytes:
///     +0x00  name, 17 bytes, NUL-padded (at most 16 characters are used)
///     +0x11  reserved, 9 bytes
///     +0x1A  write-protect flag, 1 byte
///     +0x1B  media type, 1 byte
///     +0x1C  disk size, 4 bytes LE: bytes of this image, header included
///     +0x20  track table, kTrackCount x 4 bytes LE: offset of each track's
///            first sector record from the image start; 0 = track absent
///
/// A track is a chain of sector records, each a header followed directly by
/// the sector's data:
///
///     sector header, kSectorHeaderSize bytes:
///     +0x00  C, H, R, N: the sector ID (cylinder, head, record, size code)
///     +0x04  number of sectors in this track, 2 bytes LE
///     +0x06  density, 1 byte
///     +0x07  deleted-data mark, 1 byte
///     +0x08  status, 1 byte
///     +0x09  reserved, 5 bytes
///     +0x0E  data size, 2 bytes LE: bytes of data after this header
///
/// The next record starts at this record + kSectorHeaderSize + data size.
/// The offsets below are those of the layout, for programs that read the
/// bytes themselves; D88Reader reads them for you.

#ifndef D88_READER_D88_FORMAT_H_
#define D88_READER_D88_FORMAT_H_

#include <cstdint>

/// The D88 reader library: everything it defines.
namespace d88 {

// File.

/// The most images a D88Reader indexes in one file.
inline constexpr std::int32_t kMaxDisks = 64;

// Image header.

/// Bytes of an image header; the track table ends it.
inline constexpr std::int32_t kHeaderSize = 0x2B0;
/// Where the disk name starts in the image header.
inline constexpr std::int32_t kNameOffset = 0x00;
/// Bytes of the name field, NUL padding included.
inline constexpr std::int32_t kNameFieldSize = 17;
/// Characters kept of the name: a name that fills its field has no NUL.
inline constexpr std::int32_t kNameLength = 16;
/// Where the write-protect flag is in the image header.
inline constexpr std::int32_t kWriteProtectOffset = 0x1A;
/// Write-protect flag values: a sound header holds one of the two.
inline constexpr std::int32_t kWriteProtectOff = 0x00;
/// The write-protect flag of a write-protected disk.
inline constexpr std::int32_t kWriteProtectOn = 0x10;
/// Where the media type byte is in the image header.
inline constexpr std::int32_t kMediaTypeOffset = 0x1B;
/// Where the disk size is in the image header: 4 bytes, little-endian.
inline constexpr std::int32_t kDiskSizeOffset = 0x1C;
/// Where the track table starts in the image header.
inline constexpr std::int32_t kTrackTableOffset = 0x20;
/// Entries of a whole track table: track indexes 0..163.
inline constexpr std::int32_t kTrackCount = 164;
/// Bytes of a track table entry: a 4-byte little-endian offset.
inline constexpr std::int32_t kTrackEntrySize = 4;

// Media type byte values.

/// Media type byte of a 2D disk.
inline constexpr std::int32_t kMedia2D = 0x00;
/// Media type byte of a 2DD disk.
inline constexpr std::int32_t kMedia2DD = 0x10;
/// Media type byte of a 2HD disk.
inline constexpr std::int32_t kMedia2HD = 0x20;

/// "2D", "2DD" or "2HD" for a media type byte; null for any other value, so
/// that a caller shows an unknown byte its own way.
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

/// Bytes of a sector header, the start of each sector record.
inline constexpr std::int32_t kSectorHeaderSize = 0x10;
/// Where C, the cylinder of the sector ID, is in the sector header.
inline constexpr std::int32_t kIdCOffset = 0x00;
/// Where H, the head of the sector ID, is in the sector header.
inline constexpr std::int32_t kIdHOffset = 0x01;
/// Where R, the record (sector number) of the sector ID, is in the sector
/// header.
inline constexpr std::int32_t kIdROffset = 0x02;
/// Where N, the size code of the sector ID, is in the sector header.
inline constexpr std::int32_t kIdNOffset = 0x03;
/// Bytes of a sector ID (C, H, R, N), as D88Reader::ReadSectorIds lists them.
inline constexpr std::int32_t kSectorIdSize = 4;
/// Where the record's number of sectors in its track is: 2 bytes,
/// little-endian. Records of one track may disagree on it.
inline constexpr std::int32_t kSectorCountOffset = 0x04;
/// Where the density byte is in the sector header (kDensityFmBit).
inline constexpr std::int32_t kDensityOffset = 0x06;
/// Where the deleted-data mark is in the sector header.
inline constexpr std::int32_t kDeletedMarkOffset = 0x07;
/// The deleted-data mark of a sector of deleted data; 0 for normal data.
inline constexpr std::uint8_t kDeletedDataMark = 0x10;
/// Where the status byte is in the sector header (kStatusMask).
inline constexpr std::int32_t kStatusOffset = 0x08;
/// Where the data size is in the sector header: 2 bytes, little-endian.
inline constexpr std::int32_t kDataSizeOffset = 0x0E;

/// A sector of size code n holds kSectorSizeBase << n bytes.
inline constexpr std::int32_t kSectorSizeBase = 128;

/// The most records a track's count field can claim.
inline constexpr std::int32_t kMaxTrackRecords = 0xFFFF;

/// The most data bytes a sector record holds: its data size has 16 bits.
inline constexpr std::int32_t kMaxDataSize = 0xFFFF;

/// Density byte: this bit set means FM (single density), clear MFM.
inline constexpr std::uint8_t kDensityFmBit = 0x40;

/// Status byte, as the dumping drive saw the sector: only its high four bits
/// count. 0x0_ and 0x1_ are sound (0x1_: deleted data), every other value an
/// error of the drive.
inline constexpr std::uint8_t kStatusMask = 0xF0;
/// Status: the sector was read normally.
inline constexpr std::uint8_t kStatusNormal = 0x00;
/// Status: the sector holds deleted data, read normally.
inline constexpr std::uint8_t kStatusDeleted = 0x10;
/// Status: the drive found the sector's ID field with a bad CRC.
inline constexpr std::uint8_t kStatusIdCrcError = 0xA0;
/// Status: the drive read the sector's data with a bad CRC.
inline constexpr std::uint8_t kStatusDataCrcError = 0xB0;
/// Status: the drive found no address mark for the sector.
inline constexpr std::uint8_t kStatusNoAddressMark = 0xE0;
/// Status: the drive found no data mark for the sector.
inline constexpr std::uint8_t kStatusNoDataMark = 0xF0;

/// Some tools write a track table of only this many entries, so that the
/// first track starts at 0x20 + 160 x 4 = 672, inside the usual header
/// (TrackTableEntries).
inline constexpr std::int32_t kShortTrackTableCount = 160;

}  // namespace d88

#endif  // D88_READER_D88_FORMAT_H_
