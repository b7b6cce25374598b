#include "combine/merge.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <tuple>
#include <vector>

#include "d88reader/d88_format.h"

namespace combine {
namespace {

// Size codes from this one on make sectors no data size holds.
constexpr std::uint8_t kLargestWholeSizeCode = 9;

// The values a byte can hold.
constexpr std::size_t kByteValues = 256;

// The bytes of a sector of size code `n`.
std::int32_t SectorBytes(std::uint8_t n) { return d88::kSectorSizeBase << n; }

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
    // Sound copies mostly agree: then the earliest goes out, and no version
    // needs telling apart.
    const VersionLess less;
    const Copy* earliest = sound.front();
    const bool agree = std::all_of(sound.begin() + 1, sound.end(), [&](const Copy* copy) {
      return !less(earliest, copy) && !less(copy, earliest);
    });
    const Copy* chosen = earliest;
    if (!agree) {
      const std::vector<std::vector<const Copy*>> versions = Versions(sound);
      chosen = versions.front().front();
      for (const auto& version : versions) {
        std::vector<std::int32_t> dumps;
        for (const Copy* copy : version) dumps.push_back(copy->dump);
        merged.sides.push_back(std::move(dumps));
      }
    }
    merged.record = RecordOf(*chosen, chosen->record.status);
    merged.data = chosen->data;
    merged.sound = true;
    merged.from = chosen->dump;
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
  // Every copy by its place, its ID and which record of that ID on its
  // dump's track it is, sorted so that the copies of a place stand
  // together in dump order: a few allocations a track, not a few a record.
  struct Entry {
    std::uint32_t id;
    std::int32_t occurrence;
    std::size_t dump;
    std::size_t index;
  };
  const auto byPlace = [](const Entry& a, const Entry& b) {
    return std::tie(a.id, a.occurrence, a.dump) < std::tie(b.id, b.occurrence, b.dump);
  };
  std::vector<Entry> entries;
  for (std::size_t d = 0; d < dumps.size(); ++d) {
    const auto first = static_cast<std::ptrdiff_t>(entries.size());
    for (std::size_t i = 0; i < dumps[d].size(); ++i) {
      entries.push_back({dumps[d][i].record.Id(), 0, d, i});
    }
    // The records of one ID numbered in their order on the track.
    std::stable_sort(entries.begin() + first, entries.end(),
                     [](const Entry& a, const Entry& b) { return a.id < b.id; });
    for (std::size_t k = static_cast<std::size_t>(first) + 1; k < entries.size(); ++k) {
      if (entries[k].id == entries[k - 1].id) {
        entries[k].occurrence = entries[k - 1].occurrence + 1;
      }
    }
  }
  std::sort(entries.begin(), entries.end(), byPlace);

  // Each place's first entry, and each dump's records' places.
  std::vector<std::size_t> placeStart;
  std::vector<std::vector<std::size_t>> placeOf(dumps.size());
  for (std::size_t d = 0; d < dumps.size(); ++d) placeOf[d].resize(dumps[d].size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const Entry& entry = entries[k];
    if (k == 0 || entry.id != entries[k - 1].id || entry.occurrence != entries[k - 1].occurrence) {
      placeStart.push_back(k);
    }
    placeOf[entry.dump][entry.index] = placeStart.size() - 1;
  }
  const std::size_t places = placeStart.size();
  placeStart.push_back(entries.size());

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
  // The places in the order they go out in.
  std::vector<std::size_t> outOrder;
  outOrder.reserve(places);
  std::vector<bool> placed(places);
  const auto place = [&](const std::vector<std::size_t>& from) {
    for (const std::size_t p : from) {
      if (!placed[p]) {
        placed[p] = true;
        outOrder.push_back(p);
      }
    }
  };
  if (!dumps.empty()) place(placeOf[order]);
  for (const std::vector<std::size_t>& from : placeOf) place(from);

  std::vector<MergedSector> merged;
  merged.reserve(places);
  std::vector<const Copy*> copies;
  for (const std::size_t p : outOrder) {
    copies.clear();
    for (std::size_t k = placeStart[p]; k < placeStart[p + 1]; ++k) {
      copies.push_back(&dumps[entries[k].dump][entries[k].index]);
    }
    MergedSector sector = MergeSector(copies);
    sector.occurrence = entries[placeStart[p]].occurrence;
    sector.record.dataSize = static_cast<std::int32_t>(sector.data.size());
    merged.push_back(std::move(sector));
  }
  return merged;
}

}  // namespace combine
