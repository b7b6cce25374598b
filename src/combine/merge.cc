#include "combine/merge.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <tuple>

#include "d88reader/d88_format.h"

namespace combine {
namespace {

// Size codes from this one on make sectors no data size holds.
constexpr std::uint8_t kLargestWholeSizeCode = 9;

// The values a byte can hold.
constexpr std::size_t kByteValues = 256;

// The bytes of a sector of size code `n`.
std::int32_t SectorBytes(std::uint8_t n) { return d88::kSectorSizeBase << n; }

// A sector's place: its ID, and which record of that ID on the track.
using Key = std::tuple<std::uint32_t, std::int32_t>;

d88::RecordToWrite RecordOf(const Copy& copy, std::uint8_t status) {
  d88::RecordToWrite record;
  record.c = copy.record.c;
  record.h = copy.record.h;
  record.r = copy.record.r;
  record.n = copy.record.n;
  record.density = copy.record.density;
  record.deletedMark = copy.record.deletedMark;
  record.status = status;
  return record;
}

// Orders copies by version: deleted data or not, then the sector's bytes.
// Copies of one place share their size code.
struct VersionLess {
  bool operator()(const Copy* a, const Copy* b) const {
    const bool aDeleted = IsDeleted(a->record);
    const bool bDeleted = IsDeleted(b->record);
    if (aDeleted != bDeleted) return aDeleted < bDeleted;
    const auto size = static_cast<std::ptrdiff_t>(SectorBytes(a->record.n));
    return std::lexicographical_compare(a->data.begin(), a->data.begin() + size, b->data.begin(),
                                        b->data.begin() + size);
  }
};

// The sound copies grouped by version, the one that goes out first: most
// copies, the earliest dump on a tie. Copies are in dump order. Each copy
// finds its version by a search, not by a look at every version: thousands
// of dumps may hold as many.
std::vector<std::vector<const Copy*>> Versions(const std::vector<const Copy*>& sound) {
  std::vector<std::vector<const Copy*>> versions;
  std::map<const Copy*, std::size_t, VersionLess> found;
  for (const Copy* copy : sound) {
    const auto [at, added] = found.try_emplace(copy, versions.size());
    if (added) {
      versions.push_back({copy});
    } else {
      versions[at->second].push_back(copy);
    }
  }
  // Versions stand in the order of their earliest dump: a stable sort by
  // size keeps that order among equals.
  std::stable_sort(versions.begin(), versions.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return versions;
}

// Each byte the value most of `copies` hold there, the earliest dump's of
// those that tie; as long as the longest of them. Each byte costs a count
// of each copy once, whatever their number.
std::vector<std::uint8_t> MajorityBytes(const std::vector<const Copy*>& copies) {
  std::size_t length = 0;
  for (const Copy* copy : copies) length = std::max(length, copy->data.size());
  std::vector<std::uint8_t> bytes(length);
  std::array<std::size_t, kByteValues> counts{};
  std::vector<std::uint8_t> seen;  // the values held, in the order of the first copy of each
  for (std::size_t i = 0; i < length; ++i) {
    seen.clear();
    for (const Copy* copy : copies) {
      if (i >= copy->data.size()) continue;
      const std::uint8_t byte = copy->data[i];
      if (counts[byte]++ == 0) seen.push_back(byte);
    }
    // A value first held by a later copy wins only with more.
    std::size_t best = 0;
    for (const std::uint8_t value : seen) {
      if (counts[value] > best) {
        best = counts[value];
        bytes[i] = value;
      }
    }
    for (const std::uint8_t value : seen) counts[value] = 0;
  }
  return bytes;
}

// The sector made of `copies` (in dump order, at least one).
MergedSector MergeSector(const std::vector<const Copy*>& copies) {
  MergedSector merged;
  merged.copies = static_cast<std::int32_t>(copies.size());
  std::vector<const Copy*> sound;
  for (const Copy* copy : copies) {
    if (IsSound(copy->record)) sound.push_back(copy);
  }
  if (!sound.empty()) {
    const std::vector<std::vector<const Copy*>> versions = Versions(sound);
    const Copy& chosen = *versions.front().front();
    merged.record = RecordOf(chosen, chosen.record.status);
    merged.data = chosen.data;
    merged.sound = true;
    merged.from = chosen.dump;
    if (versions.size() > 1) {
      for (const auto& version : versions) {
        std::vector<std::int32_t> dumps;
        for (const Copy* copy : version) dumps.push_back(copy->dump);
        merged.sides.push_back(std::move(dumps));
      }
    }
    return merged;
  }

  // No dump read it soundly: it goes out as unsound as the copies are.
  const Copy& earliest = *copies.front();
  std::uint8_t status = d88::kStatusDataCrcError;
  for (const Copy* copy : copies) {
    if (copy->record.IsBad()) {
      status = copy->record.status;
      break;
    }
  }
  std::vector<const Copy*> withData;
  for (const Copy* copy : copies) {
    if (!copy->data.empty() && !copy->record.filler) withData.push_back(copy);
  }
  merged.record = RecordOf(earliest, status);
  if (withData.size() >= 3) {
    merged.data = MajorityBytes(withData);
    merged.from = -1;
  } else {
    const Copy& source = withData.empty() ? earliest : *withData.front();
    merged.data = source.data;
    merged.from = source.dump;
  }
  return merged;
}

}  // namespace

bool IsDeleted(const d88::TrackRecord& record) {
  return record.deletedMark != 0 || (record.status & d88::kStatusMask) == d88::kStatusDeleted;
}

bool IsSound(const d88::TrackRecord& record) {
  if (record.IsUnread() || record.n >= kLargestWholeSizeCode) return false;
  return record.held >= SectorBytes(record.n);
}

std::vector<MergedSector> MergeTrack(const std::vector<std::vector<Copy>>& dumps) {
  // Each dump's records by their place, and the order the places go out in.
  std::map<Key, std::vector<const Copy*>> copies;
  std::vector<std::vector<Key>> keysOf(dumps.size());
  for (std::size_t d = 0; d < dumps.size(); ++d) {
    std::map<std::uint32_t, std::int32_t> seen;
    for (const Copy& copy : dumps[d]) {
      const std::uint32_t id = copy.record.Id();
      const Key key{id, seen[id]++};
      keysOf[d].push_back(key);
      copies[key].push_back(&copy);
    }
  }
  std::size_t order = 0;
  std::size_t mostSound = 0;
  for (std::size_t d = 0; d < dumps.size(); ++d) {
    const std::size_t sound = static_cast<std::size_t>(std::count_if(
        dumps[d].begin(), dumps[d].end(), [](const Copy& copy) { return IsSound(copy.record); }));
    if (sound > mostSound) {
      mostSound = sound;
      order = d;
    }
  }
  std::vector<Key> keys;
  std::map<Key, bool> placed;
  const auto place = [&](const std::vector<Key>& from) {
    for (const Key& key : from) {
      if (!placed[key]) {
        placed[key] = true;
        keys.push_back(key);
      }
    }
  };
  if (!dumps.empty()) place(keysOf[order]);
  for (const std::vector<Key>& from : keysOf) place(from);

  std::vector<MergedSector> merged;
  merged.reserve(keys.size());
  for (const Key& key : keys) {
    MergedSector sector = MergeSector(copies[key]);
    sector.occurrence = std::get<1>(key);
    sector.record.dataSize = static_cast<std::int32_t>(sector.data.size());
    merged.push_back(std::move(sector));
  }
  return merged;
}

}  // namespace combine
