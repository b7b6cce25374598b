/// @file
/// Writing D88 files: images of sector records, one track at a time.
///
/// D88Writer lays each image out as d88_format.h draws it: the header, then
/// the tracks in the order they are written, each a chain of records (a
/// sector header and its data). The header's track table and disk size are
/// known only once the image's last track is written, so the header is
/// written again when the image ends. Several images go back to back, each
/// starting where the one before ends.
///
/// It holds no more than a buffer of its own and the header of the image
/// under way: a file of any size costs the same memory, and each track's
/// records are written as they are given.
///
/// Everything the reader gives of a record (TrackRecord and its data,
/// D88Reader::ReadRecordData) can be written back (MakeRecordToWrite), and
/// then reads the same: the records of each track in their order, with their
/// IDs, counts, density, deleted-data marks, statuses and data (of a record
/// that a file cut short holds only part of, that part). What the format, or
/// the reader, cannot hold is refused before anything of it is written
/// (WriteError::Code), so that a caller can leave it out and go on.

#ifndef D88_READER_D88_WRITER_H_
#define D88_READER_D88_WRITER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d88_format.h"
#include "file.h"
#include "track_records.h"

namespace d88 {

/// The fields of an image header that are not worked out from its tracks.
struct ImageInfo {
  /// The disk's name: at most kNameLength bytes, stored as they are (Shift_JIS,
  /// say), without a NUL, which would end it.
  std::string name;
  /// The write-protect byte: kWriteProtectOff or kWriteProtectOn in a sound
  /// header (file_format.h); any other value is written as it is.
  std::uint8_t writeProtect = kWriteProtectOff;
  /// The media type byte: kMedia2D, kMedia2DD, kMedia2HD, or any other.
  std::uint8_t mediaType = kMedia2D;
};

/// One sector record to write: its header's fields and its data.
struct RecordToWrite {
  std::uint8_t c = 0;  ///< C of the sector ID: the cylinder
  std::uint8_t h = 0;  ///< H of the sector ID: the head
  std::uint8_t r = 0;  ///< R of the sector ID: the sector number
  std::uint8_t n = 0;  ///< N of the sector ID: the size code
  /// The record's number of sectors in its track; when not given, the number
  /// of records of the track, as a sound D88 file has it. A reader ends the
  /// track where the counts say (D88Writer::WriteTrack).
  std::optional<std::uint16_t> sectorCount;
  std::uint8_t density = 0;      ///< the density byte (kDensityFmBit): 0 for MFM
  std::uint8_t deletedMark = 0;  ///< the deleted-data mark
  std::uint8_t status = 0;       ///< the status byte (kStatusNormal, IsBadStatus)
  /// The data, `dataSize` bytes (not owned; may be null when there are none).
  /// Its size is what the record's header says, whatever N says.
  const std::uint8_t* data = nullptr;
  std::int32_t dataSize = 0;  ///< bytes of `data`: 0..kMaxDataSize
};

/// The record `record` as the reader gave it, with `data` (`dataSize`
/// bytes, not owned), such as the bytes D88Reader::ReadRecordData read of
/// it: every field of its header, its count included.
inline RecordToWrite MakeRecordToWrite(const TrackRecord& record, const std::uint8_t* data,
                                       std::int32_t dataSize) {
  RecordToWrite out;
  out.c = record.c;
  out.h = record.h;
  out.r = record.r;
  out.n = record.n;
  out.sectorCount = static_cast<std::uint16_t>(record.sectorCount);
  out.density = record.density;
  out.deletedMark = record.deletedMark;
  out.status = record.status;
  out.data = data;
  out.dataSize = dataSize;
  return out;
}

/// Why a call of D88Writer did nothing, or failed, and where. Only the
/// members the code names are set; the others are -1 (SystemError: none).
struct WriteError {
  /// Why, with the members that hold where.
  enum class Code {
    kNone,  ///< done
    /// system: the file could not be written. Every later call fails the
    /// same way: the file is not whole.
    kWriteFailed,
    kFinished,           ///< Finish was called: the writer takes nothing more
    kImageNotBegun,      ///< a track, or the end of an image, without BeginImage
    kImageNotEnded,      ///< BeginImage while an image is under way (EndImage)
    kNameTooLong,        ///< the name holds more than kNameLength bytes
    kNameHoldsNul,       ///< the name holds a NUL byte, which would end it early
    kTooManyImages,      ///< the file holds kMaxDisks images, the most a reader indexes
    kFileTooLarge,       ///< the image would start past 2^31 - 1 bytes, out of a reader's reach
    kTrackOutOfRange,    ///< track: not a track index (0..kTrackCount - 1)
    kTrackWrittenTwice,  ///< track: written before in this image
    /// track: more records than kMaxTrackRecords, the most a count can
    /// claim, or fewer than 0
    kRecordCountOutOfRange,
    kDataSizeOutOfRange,  ///< track, record: a data size past 0..kMaxDataSize
    kNoData,              ///< track, record: data of a size above 0 at null
    /// track, record: the record's count ends the track at it (its position
    /// from 0 is its count - 1), before the records after it
    kCountEndsTrackEarly,
    /// track: that track, written before, ends where the file ends, not
    /// where its counts say (D88Writer::WriteTrack), so nothing can follow it
    kTrackRunsOn,
    /// track: the image would grow past 2^31 - 1 bytes, the most its disk
    /// size can say
    kImageTooLarge,
  };
  Code code = Code::kNone;   ///< why
  SystemError system;        ///< what the system said, for kWriteFailed
  std::int32_t track = -1;   ///< the track index at fault
  std::int32_t record = -1;  ///< the position (from 0) of the record at fault in its track

  /// True for a call that did nothing or failed.
  explicit operator bool() const { return code != Code::kNone; }
};

/// Writes D88 files into a WritableFile: BeginImage, WriteTrack for each
/// track the image has, EndImage; as many images as wanted; then Finish.
///
/// A call that is refused (any code but kWriteFailed) writes nothing, and
/// the writer goes on as before it. A write that fails ends the writer: the
/// file is not whole, and every later call fails with the same error.
///
/// Writes come in order, each at the end of what was written before, but
/// for an image's header, which EndImage writes again, whole, in its place
/// once the image's track table and disk size are known (unless it is
/// still in the buffer). Not for sharing between threads.
class D88Writer {
 public:
  /// A writer that starts the file at offset 0 of `file` (not owned), which
  /// is expected to be empty.
  explicit D88Writer(WritableFile& file);
  D88Writer(const D88Writer&) = delete;
  D88Writer& operator=(const D88Writer&) = delete;
  /// Leaves the file as it is: an image under way has no header of its own
  /// until EndImage, and bytes still buffered are lost without Finish.
  ~D88Writer();

  /// Starts an image after those written: its header, whose track table is
  /// still empty, is written at once.
  WriteError BeginImage(const ImageInfo& info);

  /// Writes `count` records (at `records`) as track `track` of the image
  /// under way, in order, after the tracks written before. Tracks may come
  /// in any order, each once. A track of no records stays absent: D88 has no
  /// way to hold an empty track.
  ///
  /// A reader walks a track from its first record until the record whose
  /// position (from 0) is its own count - 1, after kMaxTrackRecords records,
  /// or where the file ends. So no record but the last may end the walk
  /// (kCountEndsTrackEarly), and a track whose last record does not end it
  /// either, such as the last track of a file cut short, ends only where
  /// the file does: it is written, but nothing can be written after it
  /// (kTrackRunsOn). Counts not given are the number of records, which end
  /// the walk at the last.
  WriteError WriteTrack(std::int32_t track, const RecordToWrite* records, std::int32_t count);
  /// WriteTrack for the records of `records`.
  WriteError WriteTrack(std::int32_t track, const std::vector<RecordToWrite>& records);

  /// Ends the image under way: writes its header again, now with its track
  /// table and disk size. The next image starts after it.
  WriteError EndImage();

  /// Ends the image under way, if any, and writes what is buffered: the file
  /// is whole when it succeeds, and the writer takes nothing more.
  WriteError Finish();

  /// Images begun so far, the one under way included.
  std::int32_t GetImageCount() const { return imageCount_; }
  /// Bytes of the file so far, those still buffered included: where the
  /// next track, or the next image, starts.
  std::int64_t GetSize() const { return end_; }

 private:
  // A refusal: nothing was written.
  static WriteError Refused(WriteError::Code code, std::int32_t track = -1,
                            std::int32_t record = -1);
  // What a call must first answer: a failure before, Finish, an image
  // that is or is not under way.
  WriteError CheckState(bool imageWanted) const;
  // What of the records the file cannot hold; `runsOn` tells whether the
  // last record leaves the track to end where the file does.
  static WriteError CheckTrack(std::int32_t track, const RecordToWrite* records, std::int32_t count,
                               bool& runsOn);
  // Appends bytes at the end of the file, through the buffer.
  bool Append(const std::uint8_t* data, std::int32_t length);
  // Writes what the buffer holds.
  bool Flush();
  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length);
  // The header of the image under way, with the track table as it stands.
  std::array<std::uint8_t, kHeaderSize> Header() const;

  WritableFile& file_;
  std::vector<std::uint8_t> buffer_;  // bytes from bufferStart_ on, not yet written
  std::int64_t bufferStart_ = 0;
  std::int64_t end_ = 0;  // the file's size once the buffer is written
  WriteError failure_;    // kWriteFailed once a write failed
  bool finished_ = false;

  std::int32_t imageCount_ = 0;
  bool imageOpen_ = false;
  std::int64_t imageStart_ = 0;
  ImageInfo info_;
  std::array<std::int32_t, kTrackCount> trackOffsets_ = {};  // 0: absent
  std::array<bool, kTrackCount> trackWritten_ = {};
  // The track written last, when its counts do not end it: nothing may
  // follow it. -1: none.
  std::int32_t runsOnTrack_ = -1;
};

}  // namespace d88

#endif  // D88_READER_D88_WRITER_H_
