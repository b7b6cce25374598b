/*
 * Tells filler data apart and works out how many track table entries a header really has, ending
 * the table where the first present track's records begin.
 */
#include "d88reader/track_records.h"

#include "reader/filler.h"

namespace d88 {

bool IsFiller(const std::uint8_t* data, std::int32_t size) {
  return size >= kFillerTextSize && RepeatsFillerText(data, size);
}

std::int32_t TrackTableEntries(const std::array<std::int32_t, kTrackCount>& table,
                               std::int32_t diskSize) {
  std::int32_t firstTrack = -1;  // smallest offset of a present track
  // Only the short table's entries are trusted here, since later ones may be track bytes.
  for (std::int32_t track = 0; track < kShortTrackTableCount; ++track) {
    const std::int32_t entry = table[static_cast<std::size_t>(track)];
    if (entry > 0 && entry <= diskSize && (firstTrack < 0 || entry < firstTrack))
      firstTrack = entry;
  }
  std::int32_t entries = kShortTrackTableCount;
  // With no track present, every entry counts.
  while (entries < kTrackCount &&
         (firstTrack < 0 || kTrackTableOffset + entries * kTrackEntrySize < firstTrack)) {
    ++entries;
  }
  return entries;
}

}  // namespace d88
