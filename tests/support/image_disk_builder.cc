/*
 * Converts an Image into an ImageDisk file: TrackOf turns each present D88 track into one track
 * record, taking the mode from the first record's density, adding cylinder and head maps or a size
 * table only where needed, and mapping status and deleted mark to a record type through TypeOf.
 * ImdTrack::Build and ImageDisk::Build then write those fields exactly as they stand, so a test
 * can change any of them after conversion. Whatever the conversion cannot represent throws
 * std::invalid_argument.
 */
#include "support/image_disk_builder.h"

#include <algorithm>
#include <stdexcept>

namespace d88test {
namespace {

constexpr std::uint8_t kCommentEnd = 0x1A;
constexpr std::uint8_t kCylinderMapFlag = 0x80;
constexpr std::uint8_t kHeadMapFlag = 0x40;
constexpr std::uint8_t kFmDensity = 0x40;
constexpr std::uint8_t kDeletedMark = 0x10;
constexpr std::uint8_t kStatusNormal = 0x00;
constexpr std::uint8_t kStatusDeleted = 0x10;
constexpr std::uint8_t kStatusDataCrcError = 0xB0;
constexpr std::uint8_t kStatusNoDataMark = 0xF0;

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The type of an ImageDisk data record of `record`.
std::uint8_t TypeOf(const SectorRecord& record, bool compressed) {
  // Only mark 0 or kDeletedMark is accepted; any other nonzero mark throws at once.
  const bool deleted = record.deletedMark == kDeletedMark;
  if (record.deletedMark != 0 && !deleted)
    throw std::invalid_argument("a deleted-data mark an ImageDisk file cannot hold");
  // Each status passes only with a matching mark: normal without it, deleted status only with it,
  // no data mark only without it and with empty data; a data CRC error takes either. A mismatch
  // breaks out to the throw below.
  switch (record.status) {
    case kStatusNormal:
      if (deleted) break;
      return compressed ? kImdCompressed : kImdNormal;
    case kStatusDeleted:
      if (!deleted) break;
      return compressed ? kImdCompressedDeleted : kImdDeleted;
    case kStatusDataCrcError:
      if (deleted) return compressed ? kImdCompressedDeletedError : kImdDeletedError;
      return compressed ? kImdCompressedError : kImdError;
    case kStatusNoDataMark:
      if (deleted || !record.data.empty()) break;
      return kImdUnavailable;
  }
  throw std::invalid_argument("a sector's status an ImageDisk file cannot hold");
}

// N of a sector of `size` bytes from a size table, as the reader gives it.
int SizeCodeOf(int size) {
  // Rounds up to the smallest N whose size holds `size`: 200 bytes gives 1, since 128 < 200 <=
  // 256, and 0 gives 0.
  int n = 0;
  while ((d88::kSectorSizeBase << n) < size) ++n;
  return n;
}

ImdTrack TrackOf(int index, const Track& track, DataRate rate, bool compress) {
  const std::vector<SectorRecord>& records = track.records;
  if (records.empty()) throw std::invalid_argument("a track of no records");
  ImdTrack out;
  out.cylinder = static_cast<std::uint8_t>(index / 2);
  out.head = static_cast<std::uint8_t>(index % 2);
  // The mode follows the first record; the loop below throws if any other record's density
  // differs.
  const bool fm = (records.front().density & kFmDensity) != 0;
  out.mode = ImdMode(rate, fm);
  if (records.size() > 0xFF) throw std::invalid_argument("more records than a count byte holds");
  // The bytes of a record's sector: what its data holds, or for an
  // unavailable sector what its N says.
  const auto sizeOf = [](const SectorRecord& record) {
    // A no-data-mark record holds no data, so its size comes from N instead of data.size(), which
    // would be 0.
    return record.status == kStatusNoDataMark ? d88::kSectorSizeBase << record.n
                                              : static_cast<int>(record.data.size());
  };
  // One size code serves only when every record has the first one's N and exactly 128 << N bytes;
  // a 200-byte record with N 1 forces a table, and passes the check below since 200 rounds up to N
  // 1.
  const bool oneN = std::all_of(records.begin(), records.end(), [&](const SectorRecord& record) {
    return record.n == records.front().n && sizeOf(record) == d88::kSectorSizeBase << record.n;
  });
  out.sizeCode = oneN ? records.front().n : kImdSizeTable;
  // Compared with index / 2 and index % 2, so StandardTrack records need no maps, while Damage's
  // track 7 R1, claiming C2 on cylinder 3, needs a cylinder map.
  const bool cylinderMap = std::any_of(records.begin(), records.end(),
                                       [&](const SectorRecord& r) { return r.c != out.cylinder; });
  const bool headMap = std::any_of(records.begin(), records.end(),
                                   [&](const SectorRecord& r) { return r.h != out.head; });
  if (cylinderMap) out.cylinders.emplace();
  if (headMap) out.heads.emplace();
  if (!oneN) out.sizes.emplace();
  for (const SectorRecord& record : records) {
    if (((record.density & kFmDensity) != 0) != fm || (record.density & ~kFmDensity) != 0)
      throw std::invalid_argument("a track's records in two densities");
    // A track record has one count, so a record's forced count must equal the records on the
    // track.
    if (record.count && *record.count != records.size())
      throw std::invalid_argument("a count other than the track's records");
    if (record.dataSize && *record.dataSize != record.data.size())
      throw std::invalid_argument("a data size other than the data's");
    out.numbers.push_back(record.r);
    if (cylinderMap) out.cylinders->push_back(record.c);
    if (headMap) out.heads->push_back(record.h);
    const int size = sizeOf(record);
    if (!oneN) {
      // Table entries are 16 bits, and the size must round up to the record's own N.
      if (size > 0xFFFF || SizeCodeOf(size) != record.n)
        throw std::invalid_argument("data whose size N does not give");
      out.sizes->push_back(static_cast<std::uint16_t>(size));
    }
    // Only nonempty data of one repeated byte compresses; with `compress` off every record keeps
    // its full bytes.
    const bool repeated =
        compress && !record.data.empty() &&
        std::all_of(record.data.begin(), record.data.end(),
                    [&](std::uint8_t byte) { return byte == record.data.front(); });
    ImdRecord written;
    written.type = TypeOf(record, repeated);
    if (repeated) {
      written.bytes = {record.data.front()};
    } else {
      written.bytes = record.data;
    }
    out.records.push_back(std::move(written));
  }
  return out;
}

}  // namespace

// The map flags go into the head byte whenever a map is set, and the count is the forced one or
// the length of numbers, whatever records holds. Order: five header bytes, numbering map, cylinder
// map, head map, size table low byte first, then each record's type and bytes.
std::vector<std::uint8_t> ImdTrack::Build() const {
  std::vector<std::uint8_t> out = {
      mode, cylinder,
      static_cast<std::uint8_t>(head | (cylinders ? kCylinderMapFlag : 0) |
                                (heads ? kHeadMapFlag : 0)),
      count.value_or(static_cast<std::uint8_t>(numbers.size())), sizeCode};
  Append(out, numbers);
  if (cylinders) Append(out, *cylinders);
  if (heads) Append(out, *heads);
  if (sizes) {
    for (const std::uint16_t size : *sizes) {
      out.push_back(static_cast<std::uint8_t>(size & 0xFF));
      out.push_back(static_cast<std::uint8_t>(size >> 8));
    }
  }
  for (const ImdRecord& record : records) {
    out.push_back(record.type);
    Append(out, record.bytes);
  }
  return out;
}

// The comment's bytes as held, one 0x1A, the tracks in vector order, then the trailer.
std::vector<std::uint8_t> ImageDisk::Build() const {
  std::vector<std::uint8_t> out(comment.begin(), comment.end());
  out.push_back(kCommentEnd);
  for (const ImdTrack& track : tracks) Append(out, track.Build());
  Append(out, trailer);
  return out;
}

// Absent tracks write nothing, and each present one keeps the cylinder and head of its own index,
// so a gap does not shift later tracks.
ImageDisk ImageDiskOf(const Image& image, DataRate rate, bool compress) {
  ImageDisk out;
  for (int index = 0; index < d88::kTrackCount; ++index) {
    const std::optional<Track>& track = image.tracks[static_cast<std::size_t>(index)];
    if (track) out.tracks.push_back(TrackOf(index, *track, rate, compress));
  }
  return out;
}

}  // namespace d88test
