/*
 * Walks one track of the reader's selected disk, keeping its records and a count of FM ones, then
 * marks each record whose ID an earlier record already had. Walk must run before TrackDensity or
 * OdditiesOf, which read only what it left; the buffers are cleared and reused for each track.
 */
#include "facts/track_map.h"

#include <algorithm>

#include "catalogue/cut_catalogue.h"
#include "d88reader/d88_format.h"

namespace facts {

using catalogue::CylinderOf;
using catalogue::HeadOf;

// For example, 0 FM of 5 gives kMfm, 5 of 5 kFm, 2 of 5 kMixed.
Density DensityOf(std::int32_t fm, std::int32_t count) {
  if (fm == 0) return Density::kMfm;
  return fm == count ? Density::kFm : Density::kMixed;
}

std::optional<d88::ReadError> TrackMap::Walk(d88::D88Reader& reader, std::int32_t track) {
  track_ = track;
  fm_ = 0;
  records_.clear();
  d88::TrackRecordWalk walk(reader, track);
  for (d88::TrackRecord record; walk.Next(record);) {
    fm_ += record.IsFm() ? 1 : 0;
    records_.push_back(record);
  }

  // A later record with the ID of an earlier one is never read. Sorting
  // keeps a long track from taking quadratic time.
  const std::int32_t count = Count();
  sortedIds_.clear();
  for (std::int32_t i = 0; i < count; ++i)
    sortedIds_.emplace_back(records_[static_cast<std::size_t>(i)].Id(), i);
  // Pairs sort by ID and then by place, so among equal IDs the first record stays unmarked and
  // every later one is marked.
  std::sort(sortedIds_.begin(), sortedIds_.end());
  duplicate_.assign(static_cast<std::size_t>(count), false);
  for (std::size_t i = 1; i < sortedIds_.size(); ++i) {
    if (sortedIds_[i].first == sortedIds_[i - 1].first) {
      duplicate_[static_cast<std::size_t>(sortedIds_[i].second)] = true;
    }
  }
  return walk.Error();
}

std::optional<Density> TrackMap::TrackDensity() const {
  if (records_.empty()) return std::nullopt;
  return DensityOf(fm_, Count());
}

Oddities TrackMap::OdditiesOf(std::int32_t index) const {
  const d88::TrackRecord& record = records_[static_cast<std::size_t>(index)];
  Oddities odd;
  if (record.IsBad()) odd.Add(Odd::kBadStatus);
  if (record.filler) odd.Add(Odd::kFiller);
  if (record.deletedMark != 0 || (record.status & d88::kStatusMask) == d88::kStatusDeleted)
    odd.Add(Odd::kDeleted);
  if (record.c != CylinderOf(track_) || record.h != HeadOf(track_)) odd.Add(Odd::kIdNotTrack);
  if (duplicate_[static_cast<std::size_t>(index)]) odd.Add(Odd::kDuplicateId);
  // Codes from kLargestShownSizeCode up count as short without shifting; N = 1, for example, needs
  // 256 held bytes.
  if (record.n >= kLargestShownSizeCode ||
      record.held < (std::int64_t{d88::kSectorSizeBase} << record.n)) {
    odd.Add(Odd::kShortData);
  }
  // The record's own sector count is compared with the records the walk actually found.
  if (record.sectorCount != Count()) odd.Add(Odd::kCountMismatch);
  return odd;
}

}  // namespace facts
