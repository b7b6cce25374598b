// Several dumps of one disk made into one: each sector from a dump that read
// it soundly, a sound copy before every unsound one, and what no dump holds
// soundly kept unsound, never passed off as sound. The rules of flux tools
// that combine the reads of one session, applied to whole dumps:
//
//   - Sectors are matched across dumps by track and ID (C, H, R, N); where
//     a track holds one ID twice, the k-th with the k-th.
//   - A copy is sound when its status says normal or deleted data, the file
//     holds its data whole at the size N gives, and the data is no filler
//     (IsSound). Sound copies that agree give that copy; sound copies that
//     differ (in their bytes, or in being deleted data) are a conflict, and
//     the copy most of them hold goes out, the earliest dump's on a tie.
//   - A sector with no sound copy goes out unsound: with a status that says
//     so (the earliest bad status of its copies, else a data CRC error), and
//     the byte-wise majority of the copies that hold data (filler aside)
//     where three or more do, else the earliest such copy's bytes.
//   - A sector some dumps lack is added. A track's records go out in the
//     order of the dump holding the most sound sectors of it (the earliest
//     on a tie), then those only other dumps hold, in dump order.
//
// Dumps are numbered in the order they were given: "earliest" is the first.

#ifndef D88_COMBINE_MERGE_H_
#define D88_COMBINE_MERGE_H_

#include <cstdint>
#include <vector>

#include "d88reader/d88_writer.h"
#include "d88reader/track_records.h"

namespace combine {

// Whether a dump read the record's sector soundly: a status of normal or
// deleted data, its data whole at the size its N gives, and no filler.
bool IsSound(const d88::TrackRecord& record);

// Whether the record holds deleted data, by its status or its mark.
bool IsDeleted(const d88::TrackRecord& record);

// One dump's copy of a sector: its record as the reader gave it, and the
// bytes the file holds of its data.
struct Copy {
  std::int32_t dump = 0;  // the dump it comes from, from 0 in the order given
  d88::TrackRecord record;
  std::vector<std::uint8_t> data;
};

// A sector as it goes out, and how it was made.
struct MergedSector {
  d88::RecordToWrite record;  // its data is `data`, which a writer points it at
  std::vector<std::uint8_t> data;
  std::int32_t occurrence = 0;  // 0 for the first record of its ID on the track, 1 for the next
  bool sound = false;           // a sound copy went out
  // The dump whose copy went out; -1 for bytes made of the majority of
  // several copies.
  std::int32_t from = -1;
  std::int32_t copies = 0;  // the dumps that hold it
  // For sound copies that differ: the dumps holding each version, the one
  // that went out first, each in dump order. Empty when they agree.
  std::vector<std::vector<std::int32_t>> sides;
};

// The records of one track, one list per dump in the order given (a dump
// that lacks the track has none), merged. `records` of each dump are in the
// order the dump stores them.
std::vector<MergedSector> MergeTrack(const std::vector<std::vector<Copy>>& dumps);

}  // namespace combine

#endif  // D88_COMBINE_MERGE_H_
