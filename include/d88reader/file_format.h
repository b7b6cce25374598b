/// @file
/// Which files the reader reads, and how it tells them apart: by their bytes,
/// never by their names.
///
/// A D88 file (d88_format.h) starts with a sound image header, one whose
/// fields agree with each other:
///   - the disk size, an unsigned number, is at least the header's
///     kHeaderSize bytes and at most kMaxDiskSize;
///   - the write-protect byte is 0x00 or 0x10;
///   - each entry of the track table (as many as TrackTableEntries counts),
///     an unsigned number, is 0, or lies past the header and at most at the
///     disk size.
/// A file whose first header is sound is a D88 file, whatever its size: one
/// that ends before the disk size its header gives is a D88 file cut short
/// (a download or a copy that stopped), which the reader reads as far as it
/// goes (D88Reader::MeasureDisk).
///
/// A raw 2D image holds the sectors of a 2D disk and nothing else:
/// kRaw2DCylinders cylinders x kRaw2DHeads heads x kRaw2DSectors sectors of
/// kRaw2DSectorSize bytes, kRaw2DFileSize bytes in all, in order of cylinder,
/// then head, then sector number R 1..16. A file of exactly kRaw2DFileSize
/// bytes whose first header is not sound is a raw 2D image: a D88 file cut
/// short at that size is still a D88 file. The reader reads
/// it as the one-image D88 file it is: a header without name, write
/// protection or media bits (2D), tracks 0..79 in the table (track index
/// 2 x cylinder + head), every sector's ID (cylinder, head, R, 1), status
/// normal, MFM. Offsets and sizes the reader gives of it are those of that
/// D88 file (kRaw2DAsD88Size bytes).
///
/// An ImageDisk file holds one disk as the sectors a drive read, track by
/// track, with what the drive saw of each. It starts with
/// kImageDiskSignature ("IMD ", the first word of its header line), and
/// its header line and comment end at a kImageDiskCommentEnd byte (0x1A).
/// A file that starts so and holds that byte among its first
/// kImageDiskCommentLimit bytes is an ImageDisk file, whatever else it
/// holds, and it is judged so before the rules below. Its track records
/// follow the comment to the end of the file, each:
///
///     mode, 1 byte: 0..2 FM, 3..5 MFM, at 500, 300, 250 kbps in turn
///     cylinder, 1 byte
///     head, 1 byte: bit 0 the head; bit 7 a cylinder map follows, bit 6
///       a head map follows
///     sector count, 1 byte
///     size code, 1 byte: 128 << code bytes a sector (0..6); 0xFF a table
///     the sector numbering map: R of each sector, count bytes
///     the cylinder map (bit 7): C of each sector, count bytes
///     the head map (bit 6): H of each sector, count bytes
///     the size table (0xFF): bytes of each sector, count x 2 bytes LE
///     a data record for each sector, in map order: its type, 1 byte
///       (0..8), then its data: none for type 0 (unavailable), the
///       sector's bytes for types 1, 3, 5, 7, one byte the whole sector
///       holds for types 2, 4, 6, 8 (compressed); types 3, 4, 7, 8 are
///       deleted data, 5..8 data the drive read with an error
///
/// The reader reads it as the one-image D88 file of the same disk:
///   - track index 2 x cylinder + head; a track whose index is past the
///     track table (cylinder 82 on) is not shown, nor is a second track
///     record of a cylinder and head: the first one is the track;
///   - each sector's ID: C and H from the maps, else the track's cylinder
///     and head; R from the numbering map; N the size code, or for a size
///     from the table the smallest n whose 128 << n holds it;
///   - its data: the sector's bytes, a compressed sector's byte repeated
///     for the whole sector, none for an unavailable sector;
///   - its status: data CRC error (kStatusDataCrcError) for data read with
///     an error, no data mark (kStatusNoDataMark) for an unavailable
///     sector, whose ID the drive found but not its data, deleted data
///     (kStatusDeleted) for deleted data read well, normal otherwise; deleted
///     data also sets the deleted-data mark (kDeletedDataMark);
///   - density FM (kDensityFmBit) on FM tracks;
///   - the header: no name, no write protection; media 2HD when a track
///     was read at 500 kbps, else 2DD for more than 42 cylinders (its
///     highest cylinder + 1), else 2D; tracks laid out in track order.
/// Track records that are not whole or not sound (a mode past 5, a size
/// code past 6 other than 0xFF, a record type past 8, the end of the file
/// inside a record, a read error) end what is shown: the tracks before
/// them, and of the track at fault its sectors whose records are whole
/// before the fault. After a read error, the rest of the track at fault and
/// every track not yet seen lead to a record that cannot be read: a read of
/// them meets the error again, rather than finding sectors missing that
/// were only not read. There are 256 x 2 cylinder and head pairs: what is
/// shown ends after kImageDiskMostTrackRecords track records too, when one
/// has been repeated already. A track that would end past 2^31 - 1 bytes
/// of the D88 file is not shown, nor are the tracks after it in track
/// order. What was left out is an ImageDiskProblem; the file is still an
/// ImageDisk file.
///
/// Any other file is no D88 file. The reader still reads it as one, as it
/// always has, and tells why it is none (FormatProblem).
///
/// A stream (a pipe) is judged by the same rule from the bytes it gives:
/// an ImageDisk file as far as its comment's end, and then whole; a D88
/// file as far as its first image's disk size to know that it holds them, or
/// up to kRaw2DFileSize + 1 bytes to know whether it is a raw 2D image. What
/// cannot be read cannot be judged: a file whose bytes the rule needs meet a
/// read error, or a stream that goes on past what the reader reads of one,
/// is taken for a D88 file, and the error is what the reader says of it.

#ifndef D88_READER_FILE_FORMAT_H_
#define D88_READER_FILE_FORMAT_H_

#include <cstdint>

#include "d88_format.h"

namespace d88 {

/// How a file is read.
enum class FileFormat {
  kD88,        ///< as a D88 file: one that is, or one that is nothing the reader knows
  kRaw2D,      ///< as a raw 2D image, shown as the one-image D88 file it is
  kImageDisk,  ///< as an ImageDisk file, shown as the one-image D88 file of its disk
};

/// "D88", "raw 2D" or "ImageDisk".
constexpr const char* FileFormatName(FileFormat format) {
  switch (format) {
    case FileFormat::kD88:
      break;
    case FileFormat::kRaw2D:
      return "raw 2D";
    case FileFormat::kImageDisk:
      return "ImageDisk";
  }
  return "D88";
}

// A raw 2D image.

/// Cylinders of a raw 2D image.
inline constexpr std::int32_t kRaw2DCylinders = 40;
/// Heads of a raw 2D image.
inline constexpr std::int32_t kRaw2DHeads = 2;
/// Sectors on each track of a raw 2D image, R 1..16.
inline constexpr std::int32_t kRaw2DSectors = 16;
/// N of every sector of a raw 2D image.
inline constexpr std::int32_t kRaw2DSizeCode = 1;
/// Bytes of each sector of a raw 2D image.
inline constexpr std::int32_t kRaw2DSectorSize = kSectorSizeBase << kRaw2DSizeCode;
/// Tracks of a raw 2D image: track indexes 0..79.
inline constexpr std::int32_t kRaw2DTracks = kRaw2DCylinders * kRaw2DHeads;
/// Bytes of a raw 2D image: 327,680.
inline constexpr std::int32_t kRaw2DFileSize = kRaw2DTracks * kRaw2DSectors * kRaw2DSectorSize;
/// Bytes of each track of the D88 file a raw 2D image is read as.
inline constexpr std::int32_t kRaw2DTrackSize =
    kRaw2DSectors * (kSectorHeaderSize + kRaw2DSectorSize);
/// Bytes of the D88 file a raw 2D image is read as.
inline constexpr std::int32_t kRaw2DAsD88Size = kHeaderSize + kRaw2DTracks * kRaw2DTrackSize;

static_assert(kRaw2DFileSize == 327680, "a 2D disk: 40 x 2 x 16 x 256 bytes");
static_assert(kRaw2DTracks <= kTrackCount, "every track of a 2D disk has its table entry");

// An ImageDisk file.

/// The bytes an ImageDisk file starts with, kImageDiskSignatureSize of them.
inline constexpr char kImageDiskSignature[] = "IMD ";
/// Bytes of kImageDiskSignature.
inline constexpr std::int32_t kImageDiskSignatureSize = 4;
/// The byte that ends an ImageDisk file's header line and comment.
inline constexpr std::uint8_t kImageDiskCommentEnd = 0x1A;
/// The bytes of an ImageDisk file its comment's end lies among: 1 MiB, far
/// more than any comment, so that judging a large file reads little of it.
inline constexpr std::int32_t kImageDiskCommentLimit = 1 << 20;
/// The most track records of an ImageDisk file the reader walks: one of
/// each cylinder (a byte) and head.
inline constexpr std::int32_t kImageDiskMostTrackRecords = 256 * 2;

static_assert(sizeof kImageDiskSignature == kImageDiskSignatureSize + 1);

/// What of an ImageDisk file's track records is not shown, and why; only
/// the members the code names are set, the others are 0. Of several, the
/// one that comes first in the file.
struct ImageDiskProblem {
  /// Why, with the members that hold its numbers. The first five end what
  /// is shown; the others leave a track out, or the tracks from it on.
  enum class Code {
    kNone,            ///< every track record is shown
    kCutShort,        ///< offset, at, cylinder, head: the file ends inside the part at `at`
    kReadFailed,      ///< offset, at, cylinder, head: a read failed at `at` (see Reporter)
    kBadMode,         ///< offset, at, value, cylinder, head: a mode byte past 5
    kBadSizeCode,     ///< offset, at, value, cylinder, head: a size code past 6, not 0xFF
    kBadRecordType,   ///< offset, at, value, cylinder, head: a data record's type past 8
    kTrackPastTable,  ///< offset, cylinder, head: its track index is past the track table
    kRepeatedTrack,   ///< offset, cylinder, head: an earlier track record has its cylinder and head
    kPastOffsetRange,  ///< offset, cylinder, head: it would end past 2^31 - 1 bytes of the
                       ///< D88 file, as would the tracks after it
  };
  Code code = Code::kNone;  ///< why
  std::int64_t offset = 0;  ///< the file offset of the track record at fault
  /// The file offset of the byte at fault, of the byte a read failed at, or
  /// of the part of the track record that the file does not hold whole (its
  /// first bytes, a map, a table, a data record).
  std::int64_t at = 0;
  std::int32_t value = 0;     ///< the byte at fault
  std::int32_t cylinder = 0;  ///< the track record's cylinder byte; 0 before the file holds it
  std::int32_t head = 0;      ///< the track record's head (bit 0 of its head byte), as well

  /// True when something is not shown.
  explicit operator bool() const { return code != Code::kNone; }
};

/// The largest disk size the reader reads: its offsets are signed 32-bit.
inline constexpr std::uint32_t kMaxDiskSize = 0x7FFFFFFF;

/// An archive, by the signature it starts with: a file to unpack first.
enum class Archive {
  kNone,  ///< none of these
  kZip,   ///< "PK" 03 04 (or 05 06, an empty one)
  kLzh,   ///< "-lh?-" or "-lz?-" from its third byte
  kCab,   ///< "MSCF" 00 00 00 00
  k7z,    ///< "7z" BC AF 27 1C
  kRar,   ///< "Rar!" 1A 07
};

/// The archive that `size` bytes at `start`, a file's first, begin, if any.
Archive ArchiveOf(const std::uint8_t* start, std::int64_t size);

/// Why a file is not a D88 file, and the numbers that show it. Only the
/// members the code names are set; the others are 0. Numbers from the
/// header are as unsigned as they are stored.
struct FormatProblem {
  /// Why, with the members that hold its numbers.
  enum class Code {
    kNone,                 ///< a D88 file or a raw 2D image: no problem
    kEmpty,                ///< the file holds no byte
    kNoHeader,             ///< fileSize (1..687): fewer bytes than an image header
    kArchive,              ///< archive: an archive, whose members are to be unpacked first
    kDiskSizeBelowHeader,  ///< diskSize: less than an image header
    kDiskSizePastReach,    ///< diskSize: more than kMaxDiskSize
    kBadWriteProtect,      ///< byte: the write-protect byte, neither 0x00 nor 0x10
    kBadTrackOffset,  ///< track, trackOffset, diskSize: the entry lies inside the header or past
                      ///< the disk size
  };
  Code code = Code::kNone;  ///< why
  /// The file's bytes, with every code but kNone; kRaw2DFileSize + 1 for
  /// a stream that holds more (it is read no further to judge it).
  std::int64_t fileSize = 0;
  std::uint32_t diskSize = 0;        ///< the first header's disk size
  std::int32_t byte = 0;             ///< the write-protect byte
  std::int32_t track = 0;            ///< the track index of the entry at fault
  std::uint32_t trackOffset = 0;     ///< that entry's offset
  Archive archive = Archive::kNone;  ///< kArchive: which

  /// True when the file is no D88 file.
  explicit operator bool() const { return code != Code::kNone; }
};

/// What a file is: the format it is read as, and, for a file that is no D88
/// file, why (the format is then kD88: it is read as one all the same).
struct FileJudgement {
  FileFormat format = FileFormat::kD88;  ///< how the file is read
  FormatProblem problem;                 ///< why it is no D88 file, if it is none
  ImageDiskProblem imageDisk;            ///< of an ImageDisk file, what is not shown
};

/// What is wrong with a file's first image header by itself, from its
/// kHeaderSize bytes at `header`: the disk size below the header or past
/// the reader's reach, the write-protect byte, a track table entry, in this
/// order. kNone when nothing is: whether the file holds the disk size is no
/// question of the header's.
FormatProblem JudgeFirstHeader(const std::uint8_t* header);

/// What a file of `fileSize` bytes that is no ImageDisk file is, from its
/// first bytes at `start` (min(fileSize, kHeaderSize) of them): a D88 file,
/// a raw 2D image, or no D88 file and why: an archive, or the first fault of
/// its header (JudgeFirstHeader). A sound header in a file too short for it
/// is a D88 file cut short.
FileJudgement JudgeFile(const std::uint8_t* start, std::int64_t fileSize);

}  // namespace d88

#endif  // D88_READER_FILE_FORMAT_H_
