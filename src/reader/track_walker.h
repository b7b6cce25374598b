// The one walk along a track's chain of sector records, header by header.
// Sector reads, ID lists and the record walk all go through it; they differ
// only in where the chain ends for them (WalkEnd), since a record's count of
// sectors may be 0, or disagree with the other records' counts.

#ifndef D88_READER_TRACK_WALKER_H_
#define D88_READER_TRACK_WALKER_H_

#include <cstdint>

#include "d88reader/d88_format.h"
#include "d88reader/track_records.h"
#include "reader/buffered_file.h"
#include "reader/coding.h"

namespace d88 {

// Where a walk ends, besides at a header the file does not hold whole.
struct WalkEnd {
  // A record whose count is 0 ends the track before it, or is walked like
  // any other.
  bool zeroCountEnds;
  // The walk ends after a record whose position (from 0) reaches its own
  // count - 1, or only after one whose position equals it.
  bool positionReachesCount;
  // The walk ends after this many records; 0: no such bound.
  std::int32_t maxRecords;
};

// Sector reads. Ending at the first record that reaches its count - 1 ends
// a chain of disagreeing counts within 65535 records, however long the
// file.
inline constexpr WalkEnd kReadWalk{true, true, 0};
// ReadSectorIds: the caller's buffer bounds the walk.
inline constexpr WalkEnd kListWalk{false, false, 0};
// TrackRecordWalk: as ReadSectorIds, with no buffer to bound it.
inline constexpr WalkEnd kRecordWalk{false, false, kMaxTrackRecords};

// Data at least this large is skipped by fetching the next record header on
// its own: buffering after it would mostly read data the walk skips again.
inline constexpr std::int32_t kLoneRecordGap = BufferedFile::kBufferSize / 2;

inline std::uint32_t IdOf(const std::uint8_t* header) {
  return PackSectorId(header[kIdCOffset], header[kIdHOffset], header[kIdROffset],
                      header[kIdNOffset]);
}

// The end rule is part of the type: a walk over records in the buffer then
// costs a few compares each, with nothing of the rule to look up.
template <WalkEnd kEnd>
class TrackWalker {
 public:
  // A walk that has ended.
  TrackWalker() = default;
  // A walk from the record at file offset `start`.
  explicit TrackWalker(std::int64_t start) : next_(start) {}

  // The header of the next record, kSectorHeaderSize bytes valid until the
  // file's next read; nullptr once the walk has ended. Each call seeks by
  // itself, so other reads of the file may come in between.
  const std::uint8_t* Next(BufferedFile& file) {
    if (next_ < 0) return nullptr;
    file.Seek(next_);
    const std::uint8_t* header =
        file.ReadRecord(kSectorHeaderSize, dataSize_ >= kLoneRecordGap ? kSectorHeaderSize
                                                                       : BufferedFile::kBufferSize);
    if (header == nullptr) return End(file.ReadFailed());
    const std::int32_t count = DecodeFixed16(header + kSectorCountOffset);
    if (count == 0 && kEnd.zeroCountEnds) return End(false);
    offset_ = next_;
    dataSize_ = DecodeFixed16(header + kDataSizeOffset);
    const std::int32_t position = walked_++;
    const bool last = kEnd.positionReachesCount ? position >= count - 1 : position == count - 1;
    next_ = last || walked_ == kEnd.maxRecords ? -1 : DataOffset() + dataSize_;
    return header;
  }

  // Of the record Next gave last: where its header and its data start, and
  // the data size its header gives.
  std::int64_t Offset() const { return offset_; }
  std::int64_t DataOffset() const { return offset_ + kSectorHeaderSize; }
  std::int32_t DataSize() const { return dataSize_; }

  // Records given so far.
  std::int32_t Walked() const { return walked_; }
  bool Ended() const { return next_ < 0; }
  // The walk ended at a read error: that is no end of the track, and a walk
  // made later may get further.
  bool Failed() const { return failed_; }

 private:
  const std::uint8_t* End(bool failed) {
    failed_ = failed;
    next_ = -1;
    return nullptr;
  }

  std::int64_t next_ = -1;  // -1: the walk has ended
  std::int64_t offset_ = -1;
  std::int32_t dataSize_ = 0;
  std::int32_t walked_ = 0;
  bool failed_ = false;
};

}  // namespace d88

#endif  // D88_READER_TRACK_WALKER_H_
