/// @file
/// Which files the reader reads, and how it tells them apart: by their bytes,
/// never by their names.
///
/// A D88 file (d88_format.h) starts with a sound image header, one whose
/// fields agree with each other and with the file:
///   - the disk size is at least the header's kHeaderSize bytes;
///   - the write-protect byte is 0x00 or 0x10;
///   - each entry of the track table (as many as TrackTableEntries counts)
///     is 0, or lies past the header and at most at the disk size;
///   - the file holds the disk size's bytes.
/// A file whose first header is sound is a D88 file, whatever its size.
///
/// A raw 2D image holds the sectors of a 2D disk and nothing else:
/// kRaw2DCylinders cylinders x kRaw2DHeads heads x kRaw2DSectors sectors of
/// kRaw2DSectorSize bytes, kRaw2DFileSize bytes in all, in order of cylinder,
/// then head, then sector number R 1..16. A file of exactly kRaw2DFileSize
/// bytes whose first header is not sound is a raw 2D image. The reader reads
/// it as the one-image D88 file it is: a header without name, write
/// protection or media bits (2D), tracks 0..79 in the table (track index
/// 2 x cylinder + head), every sector's ID (cylinder, head, R, 1), status
/// normal, MFM. Offsets and sizes the reader gives of it are those of that
/// D88 file (kRaw2DAsD88Size bytes).
///
/// Any other file is no D88 file. The reader still reads it as one, as it
/// always has, and tells why it is none (FormatProblem).
///
/// A stream (a pipe) is judged by the same rule from the bytes it gives:
/// as far as its first image's disk size to know that it holds them, or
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
  kD88,    ///< as a D88 file: one that is, or one that is nothing the reader knows
  kRaw2D,  ///< as a raw 2D image, shown as the one-image D88 file it is
};

/// "D88" or "raw 2D".
constexpr const char* FileFormatName(FileFormat format) {
  return format == FileFormat::kRaw2D ? "raw 2D" : "D88";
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

/// Why a file is not a D88 file, and the numbers that show it. Only the
/// members the code names are set; the others are 0.
struct FormatProblem {
  /// Why, with the members that hold its numbers.
  enum class Code {
    kNone,                 ///< a D88 file or a raw 2D image: no problem
    kEmpty,                ///< the file holds no byte
    kNoHeader,             ///< fileSize (1..687): fewer bytes than an image header
    kDiskSizeBelowHeader,  ///< diskSize: less than an image header
    kBadWriteProtect,      ///< byte: the write-protect byte, neither 0x00 nor 0x10
    kBadTrackOffset,   ///< track, trackOffset, diskSize: the entry lies inside the header or past
                       ///< the disk size
    kDiskSizePastEnd,  ///< diskSize, fileSize: the file holds fewer bytes
  };
  Code code = Code::kNone;       ///< why
  std::int64_t fileSize = 0;     ///< the file's bytes
  std::int32_t diskSize = 0;     ///< the first header's disk size
  std::int32_t byte = 0;         ///< the write-protect byte
  std::int32_t track = 0;        ///< the track index of the entry at fault
  std::int32_t trackOffset = 0;  ///< that entry's offset

  /// True when the file is no D88 file.
  explicit operator bool() const { return code != Code::kNone; }
};

/// What a file is: the format it is read as, and, for a file that is no D88
/// file, why (the format is then kD88: it is read as one all the same).
struct FileJudgement {
  FileFormat format = FileFormat::kD88;  ///< how the file is read
  FormatProblem problem;                 ///< why it is no D88 file, if it is none
};

/// What is wrong with a file's first image header by itself, from its
/// kHeaderSize bytes at `header`: the disk size below the header, the
/// write-protect byte, a track table entry, in this order. kNone when
/// nothing is; whether the file holds the disk size is JudgeFile's.
FormatProblem JudgeFirstHeader(const std::uint8_t* header);

/// What a file of `fileSize` bytes is, from its first bytes at `start`
/// (min(fileSize, kHeaderSize) of them). When several faults show, the
/// header's own (JudgeFirstHeader) come before the file's size: a sound
/// header in a file too short for it is a D88 file cut short.
FileJudgement JudgeFile(const std::uint8_t* start, std::int64_t fileSize);

}  // namespace d88

#endif  // D88_READER_FILE_FORMAT_H_
