/// @file
/// Whole sector records of a track: what the dumping drive saw of each sector
/// besides its ID and data (density, deleted-data mark, status), where the
/// record lies, and how much of its data the file really holds.
///
/// ReadSector and its kin give data by ID; these give every record of a track
/// as it is stored, for tools that ask whether a dump is sound.

#ifndef D88_READER_TRACK_RECORDS_H_
#define D88_READER_TRACK_RECORDS_H_

#include <array>
#include <cstdint>
#include <optional>

#include "d88_format.h"
#include "d88_reader.h"

namespace d88 {

/// True unless the high four bits say normal or deleted data: the dumping
/// drive could not read the sector, so its bytes in the file may be wrong.
constexpr bool IsBadStatus(std::uint8_t status) {
  const std::uint8_t kind = status & kStatusMask;
  return kind != kStatusNormal && kind != kStatusDeleted;
}

/// What a dumping tool writes, over and over, over the whole of a sector it
/// could not read, so that the sector's bytes say so: 16 bytes of text.
inline constexpr char kFillerText[] = "-=[BAD SECTOR]=-";
/// Bytes of kFillerText, without a terminator.
inline constexpr std::int32_t kFillerTextSize = 16;
static_assert(sizeof kFillerText == kFillerTextSize + 1, "the filler is 16 bytes of text");

/// Whether the `size` bytes at `data` are kFillerText repeated over the
/// whole of them, a last repetition perhaps cut short: a sector the dumping
/// tool could not read, whatever its record's status says. A sector that
/// merely holds the text somewhere is data, and so are fewer than 16 bytes.
bool IsFiller(const std::uint8_t* data, std::int32_t size);

/// A sector ID as one number, 0xCCHHRRNN: IDs compare equal exactly when all
/// four bytes do, and sort by C, then H, R and N.
constexpr std::uint32_t PackSectorId(std::uint8_t c, std::uint8_t h, std::uint8_t r,
                                     std::uint8_t n) {
  return (std::uint32_t{c} << 24) | (std::uint32_t{h} << 16) | (std::uint32_t{r} << 8) | n;
}

/// One sector record as stored, with where it lies and how much of its data
/// the file holds.
struct TrackRecord {
  std::uint8_t c = 0;            ///< C of the sector ID: the cylinder
  std::uint8_t h = 0;            ///< H of the sector ID: the head
  std::uint8_t r = 0;            ///< R of the sector ID: the sector number
  std::uint8_t n = 0;            ///< N of the sector ID: the size code
  std::int32_t sectorCount = 0;  ///< the record's own number of sectors in the track
  std::uint8_t density = 0;      ///< the density byte (kDensityFmBit)
  std::uint8_t deletedMark = 0;  ///< the deleted-data mark
  std::uint8_t status = 0;       ///< the status byte (IsBadStatus)
  std::int32_t dataSize = 0;     ///< data bytes the header says follow it
  std::int64_t offset = 0;       ///< file offset of the record's header
  std::int32_t held = 0;         ///< of the data bytes, those the file holds
  /// Whether its data, held whole, is the filler of a sector the dumping
  /// tool could not read (IsFiller).
  bool filler = false;

  /// Whether the drive read the sector in FM (single density); MFM if not.
  bool IsFm() const { return (density & kDensityFmBit) != 0; }
  /// Whether the drive could not read the sector (IsBadStatus).
  bool IsBad() const { return IsBadStatus(status); }
  /// Whether the sector was not read soundly: marked bad, or filler.
  /// Whether its data is whole is another matter (held, N).
  bool IsUnread() const { return IsBad() || filler; }
  /// The ID as PackSectorId gives it, for comparing and sorting.
  std::uint32_t Id() const { return PackSectorId(c, h, r, n); }
};

/// Walks the records of one track of the reader's selected disk, in stored
/// order, as ReadSectorIds does (D88Reader::ReadTrackRecord). Each call seeks
/// by itself, so other reads of the reader may come in between.
class TrackRecordWalk {
 public:
  /// A walk of `track` of the disk `reader` has selected; an empty walk when
  /// no disk is selected or the track is absent. Where the file's size is
  /// not known (a stream's copy), `held` is measured by reading the last
  /// byte of each record's data.
  TrackRecordWalk(D88Reader& reader, std::int32_t track) : reader_(reader), track_(track) {}

  /// The next record. False once the walk has ended: after the record whose
  /// position (from 0) equals its own count - 1, at a header the file does
  /// not hold whole, at a read error (Error), or after kMaxTrackRecords
  /// records. A count of 0 does not end the walk, so that records past a
  /// broken count are still seen.
  bool Next(TrackRecord& record) {
    // A walk that has ended asks the reader no more: finding the end again
    // could walk the track again.
    if (ended_) return false;
    const ReadOutcome read = reader_.ReadTrackRecord(track_, walked_, record);
    if (read.error && !met_) {
      met_ = true;
      error_ = *read.error;
    }
    if (!read) {
      ended_ = true;
      return false;
    }
    ++walked_;
    return true;
  }

  /// Records given so far.
  std::int32_t Walked() const { return walked_; }
  /// The first read error the walk met, if one did: a record's data that
  /// could not be measured (TrackRecord::held), or the end of the walk, past
  /// which the track may hold records.
  std::optional<ReadError> Error() const {
    return met_ ? std::optional<ReadError>(error_) : std::nullopt;
  }

 private:
  D88Reader& reader_;
  std::int32_t track_;
  std::int32_t walked_ = 0;
  bool ended_ = false;
  // A flag and an error rather than an optional member: GCC 12 warns that
  // such a member of a walk on the caller's stack may be read uninitialized
  // after the inlined Next, in every program that checks Error().
  bool met_ = false;
  ReadError error_;
};

/// How many entries of a track table are the table. Some tools write 160
/// entries: the first track then starts at 672, and the 16 bytes that a
/// 164-entry table would give tracks 160..163 belong to its first record. An
/// entry of 160..163 whose own place in the header lies at or past the
/// smallest offset of a present track among 0..159 is not part of the table.
/// kTrackCount when the first track starts at the header's end or later.
std::int32_t TrackTableEntries(const std::array<std::int32_t, kTrackCount>& table,
                               std::int32_t diskSize);

}  // namespace d88

#endif  // D88_READER_TRACK_RECORDS_H_
