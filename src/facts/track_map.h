// The map of one track: its records as stored and what is odd about each,
// worked out once for the text map and the JSON map alike.

#ifndef D88_FACTS_TRACK_MAP_H_
#define D88_FACTS_TRACK_MAP_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "d88reader/d88_reader.h"
#include "d88reader/track_records.h"

namespace facts {

// The density of a track's records: all MFM, all FM, or both.
enum class Density { kMfm, kFm, kMixed };
// Of records of which `fm` of `count` are FM.
Density DensityOf(std::int32_t fm, std::int32_t count);

// What may be odd about a record, in the order a map names them.
enum class Odd : std::uint8_t {
  kBadStatus,      // the status says the drive could not read the sector
  kFiller,         // the data is the filler of a sector the dumping tool could not read
  kDeleted,        // the deleted-data mark is set, or the status says deleted data
  kIdNotTrack,     // C or H is not the track's
  kDuplicateId,    // an earlier record of the track has the same ID
  kShortData,      // fewer data bytes than 128 << N
  kCountMismatch,  // the record's count of sectors is not the records on the track
};
inline constexpr Odd kOdds[] = {Odd::kBadStatus,    Odd::kFiller,      Odd::kDeleted,
                                Odd::kIdNotTrack,   Odd::kDuplicateId, Odd::kShortData,
                                Odd::kCountMismatch};

// From this size code on, 128 << N outgrows any data size (which it does
// from N = 9 on) by far, and 64 bits from N = 57 on: it is not worked out.
inline constexpr std::uint8_t kLargestShownSizeCode = 48;

// The oddities of one record, each at most once.
class Oddities {
 public:
  void Add(Odd odd) { bits_ |= Bit(odd); }
  bool Has(Odd odd) const { return (bits_ & Bit(odd)) != 0; }
  bool Empty() const { return bits_ == 0; }

  // Calls `visit` for each oddity, in the order of kOdds.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Odd odd : kOdds) {
      if (Has(odd)) visit(odd);
    }
  }

 private:
  static std::uint8_t Bit(Odd odd) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(odd));
  }
  std::uint8_t bits_ = 0;
};

// Walks one track of the reader's selected disk at a time. Keeps its
// buffers from one track to the next: a track may hold 65535 records.
class TrackMap {
 public:
  // Walks `track` of the reader's selected disk; the read error the walk
  // met, if any (the records before it are kept).
  std::optional<d88::ReadError> Walk(d88::D88Reader& reader, std::int32_t track);

  std::int32_t Track() const { return track_; }
  const std::vector<d88::TrackRecord>& Records() const { return records_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(records_.size()); }
  // nullopt for a track without a record.
  std::optional<Density> TrackDensity() const;
  Oddities OdditiesOf(std::int32_t index) const;

 private:
  std::int32_t track_ = 0;
  std::int32_t fm_ = 0;
  std::vector<d88::TrackRecord> records_;
  std::vector<std::pair<std::uint32_t, std::int32_t>> sortedIds_;  // ID, place on the track
  std::vector<bool> duplicate_;
};

}  // namespace facts

#endif  // D88_FACTS_TRACK_MAP_H_
