#include "reader/image_disk_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace d88 {
namespace {

using Code = ImageDiskProblem::Code;
using Sector = ImageDiskLayout::Sector;

// The D88 file's offsets are signed 32-bit numbers.
constexpr std::int64_t kLargestD88Size = std::numeric_limits<std::int32_t>::max();

// The most sectors a track record holds: its count is a byte.
constexpr std::int32_t kMostSectors = 0xFF;

// Bytes of the ImageDisk file that one read of sector data takes in between
// the data it needs, rather than reading each sector's data apart: the type
// bytes between them, compressed records, a track record's maps.
constexpr std::int64_t kFetchGap = 4096;

void PutFixed16(std::uint8_t* p, std::int32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutFixed32(std::uint8_t* p, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

bool HasData(std::uint8_t type) { return type != kImageDiskUnavailable; }
bool IsCompressed(std::uint8_t type) {
  return HasData(type) && ((type - 1) & kImageDiskCompressedBit) != 0;
}
bool IsDeleted(std::uint8_t type) {
  return HasData(type) && ((type - 1) & kImageDiskDeletedBit) != 0;
}
bool HasError(std::uint8_t type) { return HasData(type) && ((type - 1) & kImageDiskErrorBit) != 0; }

// N of a sector of `size` bytes: the smallest whose 128 << n holds it.
std::uint8_t SizeCodeOf(std::int32_t size) {
  std::uint8_t n = 0;
  while ((kSectorSizeBase << n) < size) ++n;
  return n;
}

// The type of the record that stands for what a read error kept the walk
// from reading: a read of it meets the error again.
constexpr std::uint8_t kUnreadable = 0xFF;

// A track record the walk keeps: the first of its cylinder and head, with
// its sectors whose records are whole.
struct Track {
  std::int64_t offset = 0;
  std::int32_t cylinder = 0;
  std::int32_t head = 0;
  std::int32_t mode = 0;
  std::vector<Sector> sectors;
  bool unread = false;  // a read error kept the walk from the rest of it
};

// The walk along the track records, noting what it does not show.
class Walk {
 public:
  Walk(BufferedFile& file, std::int64_t at, std::int64_t failedAt, ImageDiskProblem& problem)
      : file_(file), at_(at), failedAt_(failedAt), problem_(problem) {}

  std::int64_t At() const { return at_; }

  // Reads the `length` bytes at the walk's place into `dest` and moves past
  // them. False when the file does not hold them all, the problem then
  // noted for the part of the track record at `part`; and, with
  // `endsCleanly`, when the file ends right at the walk's place.
  bool Take(std::uint8_t* dest, std::int32_t length, std::int64_t part,
            bool* endsCleanly = nullptr) {
    if (failedAt_ >= at_ && failedAt_ < at_ + length) {
      Fault(Code::kReadFailed, failedAt_);
      return false;
    }
    // A read error ends the walk: nothing is read after it.
    if (unreadAt_ >= 0) return false;
    file_.Seek(at_);
    const std::int32_t got = file_.Read(dest, length);
    if (got == length) {
      at_ += length;
      return true;
    }
    if (got == 0 && !file_.ReadFailed() && endsCleanly != nullptr) {
      *endsCleanly = true;
      return false;
    }
    if (file_.ReadFailed()) {
      Fault(Code::kReadFailed, at_ + got);
    } else {
      Fault(Code::kCutShort, part);
    }
    return false;
  }

  // Moves past the `length` bytes at the walk's place, which need not be
  // read: only that the file holds them. False as Take.
  bool Pass(std::int32_t length, std::int64_t part) {
    if (length == 0) return true;
    std::uint8_t last;
    at_ += length - 1;
    return Take(&last, 1, part);
  }

  // Where a read error ended the walk; -1 while none has.
  std::int64_t UnreadAt() const { return unreadAt_; }

  // Notes a fault of the track record the walk is in, at `at`.
  void Fault(Code code, std::int64_t at, std::int32_t value = 0) {
    if (code == Code::kReadFailed) unreadAt_ = at;
    ImageDiskProblem problem;
    problem.code = code;
    problem.offset = track_;
    problem.at = at;
    problem.value = value;
    problem.cylinder = cylinder_;
    problem.head = head_;
    Note(problem);
  }

  // The track record the walk is in.
  void StartTrack(std::int64_t offset) {
    track_ = offset;
    cylinder_ = 0;
    head_ = 0;
  }
  void SetTrack(std::int32_t cylinder, std::int32_t head) {
    cylinder_ = cylinder;
    head_ = head;
  }

  // Keeps `problem` when it comes first in the file.
  void Note(const ImageDiskProblem& problem) {
    if (!problem_ || problem.offset < problem_.offset) problem_ = problem;
  }

 private:
  BufferedFile& file_;
  std::int64_t at_;
  std::int64_t failedAt_;       // where a read failed before the walk began, or -1
  std::int64_t unreadAt_ = -1;  // where a read failed that ended the walk
  ImageDiskProblem& problem_;
  std::int64_t track_ = 0;
  std::int32_t cylinder_ = 0;
  std::int32_t head_ = 0;
};

ImageDiskProblem LeftOut(Code code, const Track& track) {
  ImageDiskProblem problem;
  problem.code = code;
  problem.offset = track.offset;
  problem.cylinder = track.cylinder;
  problem.head = track.head;
  return problem;
}

// Walks one track record: false at the file's end or at a fault, which
// ends the walk. A track that is shown goes into `tracks` with its sectors
// whose records are whole, whether or not the walk goes on.
bool WalkTrack(Walk& walk, std::array<std::optional<Track>, kTrackCount>& tracks) {
  const std::int64_t offset = walk.At();
  walk.StartTrack(offset);
  std::uint8_t start[kImageDiskTrackHeaderSize];
  bool ended = false;  // the file ends between track records: no fault
  if (!walk.Take(start, kImageDiskTrackHeaderSize, offset, &ended)) return false;
  Track track;
  track.offset = offset;
  track.mode = start[kImageDiskModeOffset];
  track.cylinder = start[kImageDiskCylinderOffset];
  const std::uint8_t headByte = start[kImageDiskHeadOffset];
  track.head = headByte & kImageDiskHeadBit;
  walk.SetTrack(track.cylinder, track.head);
  const std::int32_t count = start[kImageDiskCountOffset];
  const std::int32_t sizeCode = start[kImageDiskSizeCodeOffset];
  if (track.mode >= kImageDiskModes) {
    walk.Fault(Code::kBadMode, offset + kImageDiskModeOffset, track.mode);
    return false;
  }
  if (sizeCode > kImageDiskLargestSizeCode && sizeCode != kImageDiskSizeTable) {
    walk.Fault(Code::kBadSizeCode, offset + kImageDiskSizeCodeOffset, sizeCode);
    return false;
  }
  const std::int32_t index = 2 * track.cylinder + track.head;
  const bool shown = index < kTrackCount && !tracks[static_cast<std::size_t>(index)];
  // Keeps the track, when it is shown, with the sectors the walk has read;
  // false when the walk ends.
  const auto keep = [&](bool whole) {
    if (!shown) return whole;
    track.unread = walk.UnreadAt() >= 0;
    tracks[static_cast<std::size_t>(index)] = std::move(track);
    return whole;
  };

  std::uint8_t numbers[kMostSectors];
  std::uint8_t cylinders[kMostSectors];
  std::uint8_t heads[kMostSectors];
  std::uint8_t sizes[kMostSectors * kImageDiskSizeEntrySize];
  if (!walk.Take(numbers, count, walk.At())) return keep(false);
  const bool cylinderMap = (headByte & kImageDiskCylinderMapFlag) != 0;
  const bool headMap = (headByte & kImageDiskHeadMapFlag) != 0;
  const bool sizeTable = sizeCode == kImageDiskSizeTable;
  if (cylinderMap && !walk.Take(cylinders, count, walk.At())) return keep(false);
  if (headMap && !walk.Take(heads, count, walk.At())) return keep(false);
  if (sizeTable && !walk.Take(sizes, count * kImageDiskSizeEntrySize, walk.At()))
    return keep(false);
  if (!shown)
    walk.Note(LeftOut(index < kTrackCount ? Code::kRepeatedTrack : Code::kTrackPastTable, track));

  bool whole = true;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t part = walk.At();
    std::uint8_t type;
    if (!walk.Take(&type, 1, part)) {
      whole = false;
      break;
    }
    if (type >= kImageDiskRecordTypes) {
      walk.Fault(Code::kBadRecordType, part, type);
      whole = false;
      break;
    }
    const std::int32_t size = sizeTable ? sizes[i * kImageDiskSizeEntrySize] |
                                              (sizes[i * kImageDiskSizeEntrySize + 1] << 8)
                                        : kSectorSizeBase << sizeCode;
    Sector sector;
    sector.id[kIdCOffset] = cylinderMap ? cylinders[i] : static_cast<std::uint8_t>(track.cylinder);
    sector.id[kIdHOffset] = headMap ? heads[i] : static_cast<std::uint8_t>(track.head);
    sector.id[kIdROffset] = numbers[i];
    sector.id[kIdNOffset] = sizeTable ? SizeCodeOf(size) : static_cast<std::uint8_t>(sizeCode);
    sector.type = type;
    sector.fm = track.mode < kImageDiskFirstMfmMode;
    if (HasData(type)) sector.size = static_cast<std::uint16_t>(size);
    if (IsCompressed(type)) {
      std::uint8_t byte;
      if (!walk.Take(&byte, 1, part)) {
        whole = false;
        break;
      }
      sector.data = byte;
    } else if (HasData(type)) {
      sector.data = walk.At();
      if (!walk.Pass(size, part)) {
        whole = false;
        break;
      }
    }
    if (shown) track.sectors.push_back(sector);
  }
  return keep(whole);
}

}  // namespace

void ImageDiskLayout::SectorHeader(const Sector& sector,
                                   std::uint8_t (&header)[kSectorHeaderSize]) {
  std::memset(header, 0, sizeof header);
  std::memcpy(header + kIdCOffset, sector.id, kSectorIdSize);
  PutFixed16(header + kSectorCountOffset, sector.count);
  header[kDensityOffset] = sector.fm ? kDensityFmBit : 0;
  const bool deleted = IsDeleted(sector.type);
  header[kDeletedMarkOffset] = deleted ? kDeletedDataMark : 0;
  // A drive that found a sector's ID but none of its data left it
  // unavailable: the D88 format's status for that is no data mark.
  std::uint8_t status = deleted ? kStatusDeleted : kStatusNormal;
  if (!HasData(sector.type)) status = kStatusNoDataMark;
  if (HasError(sector.type)) status = kStatusDataCrcError;
  header[kStatusOffset] = status;
  PutFixed16(header + kDataSizeOffset, sector.size);
}

ImageDiskLayout ReadImageDiskLayout(BufferedFile& file, std::int64_t tracksFrom,
                                    std::int64_t failedAt) {
  ImageDiskLayout layout;
  // Optional tracks rather than a vector: only the table's tracks are kept.
  auto tracks = std::make_unique<std::array<std::optional<Track>, kTrackCount>>();
  Walk walk(file, tracksFrom, failedAt, layout.problem);
  for (std::int32_t walked = 0; walked < kImageDiskMostTrackRecords && WalkTrack(walk, *tracks);
       ++walked) {
  }

  // After a read error, what the walk did not read leads to a record that
  // cannot be read: the rest of the track it was in, and each track it had
  // not seen, which share one such record at the end. A read there meets the
  // error again, so that nothing is taken for missing that was only unread.
  layout.unreadAt = walk.UnreadAt();
  const bool unread = layout.unreadAt >= 0;
  Sector unreadable;
  unreadable.type = kUnreadable;
  std::uint8_t* header = layout.header;
  std::int64_t size = kHeaderSize;
  bool fastest = false;
  std::int32_t cylinders = 0;
  std::vector<std::int32_t> unseen;
  for (std::int32_t index = 0; index < kTrackCount; ++index) {
    const std::optional<Track>& track = (*tracks)[static_cast<std::size_t>(index)];
    if (!track) {
      if (unread) unseen.push_back(index);
      continue;
    }
    if (track->sectors.empty() && !track->unread) continue;
    std::int64_t bytes = track->unread ? kSectorHeaderSize : 0;
    for (const Sector& sector : track->sectors) bytes += kSectorHeaderSize + sector.size;
    // Room for the shared unreadable record too.
    if (size + bytes > kLargestD88Size - kSectorHeaderSize) {
      walk.Note(LeftOut(Code::kPastOffsetRange, *track));
      break;
    }
    PutFixed32(header + kTrackTableOffset + index * kTrackEntrySize,
               static_cast<std::int32_t>(size));
    const auto count = static_cast<std::uint8_t>(track->sectors.size() + track->unread);
    for (Sector sector : track->sectors) {
      sector.record = static_cast<std::int32_t>(size);
      sector.count = count;
      size += kSectorHeaderSize + sector.size;
      layout.sectors.push_back(sector);
    }
    if (track->unread) {
      unreadable.record = static_cast<std::int32_t>(size);
      size += kSectorHeaderSize;
      layout.sectors.push_back(unreadable);
    }
    fastest = fastest || track->mode % kImageDiskFirstMfmMode == kImageDisk500Kbps;
    cylinders = std::max(cylinders, track->cylinder + 1);
  }
  if (!unseen.empty()) {
    unreadable.record = static_cast<std::int32_t>(size);
    size += kSectorHeaderSize;
    layout.sectors.push_back(unreadable);
    for (const std::int32_t index : unseen) {
      PutFixed32(header + kTrackTableOffset + index * kTrackEntrySize, unreadable.record);
    }
  }
  constexpr std::int32_t kMost2DCylinders = 42;
  header[kWriteProtectOffset] = kWriteProtectOff;
  header[kMediaTypeOffset] = fastest                        ? kMedia2HD
                             : cylinders > kMost2DCylinders ? kMedia2DD
                                                            : kMedia2D;
  layout.size = static_cast<std::int32_t>(size);
  PutFixed32(header + kDiskSizeOffset, layout.size);
  return layout;
}

ImageDiskFile::ImageDiskFile(std::unique_ptr<RandomAccessFile> imageDisk, ImageDiskLayout layout)
    : imageDisk_(std::move(imageDisk)), layout_(std::move(layout)) {
  for (const Sector& sector : layout_.sectors) {
    if (sector.type != kUnreadable && !IsCompressed(sector.type))
      dataEnd_ = std::max(dataEnd_, sector.data + sector.size);
  }
}

std::int64_t ImageDiskFile::Size() const { return imageDisk_->Size() < 0 ? -1 : layout_.size; }

std::int64_t ImageDiskFile::SourceOffset(std::int64_t offset) const {
  const std::vector<Sector>& sectors = layout_.sectors;
  auto sector =
      std::upper_bound(sectors.begin(), sectors.end(), offset,
                       [](std::int64_t place, const Sector& each) { return place < each.record; });
  if (sector != sectors.begin()) --sector;
  for (; sector != sectors.end(); ++sector) {
    if (sector->type == kUnreadable) return layout_.unreadAt;
    if (IsCompressed(sector->type) || sector->size == 0) continue;
    const std::int64_t dataFrom = std::int64_t{sector->record} + kSectorHeaderSize;
    if (offset < dataFrom + sector->size)
      return sector->data + std::max<std::int64_t>(0, offset - dataFrom);
  }
  return dataEnd_;
}

bool ImageDiskFile::Fetch(std::size_t index, std::int64_t from, std::int64_t end,
                          std::int32_t length, SystemError& error, bool& failed) {
  const std::vector<Sector>& sectors = layout_.sectors;
  // Where the ImageDisk bytes end that the read needs of sector `k`'s data.
  const auto neededTo = [&](std::size_t k) {
    const Sector& sector = sectors[k];
    const std::int64_t dataFrom = std::int64_t{sector.record} + kSectorHeaderSize;
    return sector.data + (std::min<std::int64_t>(end, dataFrom + sector.size) - dataFrom);
  };
  std::int64_t to = neededTo(index);
  // The data of the sectors after it, while they follow closely.
  for (std::size_t k = index + 1;
       k < sectors.size() && std::int64_t{sectors[k].record} + kSectorHeaderSize < end; ++k) {
    const Sector& sector = sectors[k];
    if (IsCompressed(sector.type) || sector.size == 0) continue;
    const std::int64_t next = neededTo(k);
    if (sector.data < to || sector.data - to > kFetchGap || next - from > length + kFetchGap) break;
    to = next;
  }

  dataFrom_ = from;
  dataLength_ = 0;
  const std::int64_t wanted = to - from;
  if (data_.size() < static_cast<std::size_t>(wanted))
    data_.resize(static_cast<std::size_t>(wanted));
  while (dataLength_ < wanted) {
    const std::int32_t got =
        imageDisk_->ReadAt(from + dataLength_, data_.data() + dataLength_,
                           static_cast<std::int32_t>(wanted - dataLength_), error);
    if (got < 0) failed = true;
    if (got <= 0) return false;
    dataLength_ += got;
  }
  return true;
}

std::int32_t ImageDiskFile::ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                                   SystemError& error) {
  if (offset < 0 || length <= 0 || offset >= layout_.size) return 0;
  const std::int64_t end = std::min<std::int64_t>(offset + length, layout_.size);
  const std::vector<Sector>& sectors = layout_.sectors;
  dataLength_ = 0;
  bool cut = false;  // a fetch of this read got fewer bytes than it asked for
  bool failed = false;
  std::int64_t at = offset;
  while (at < end) {
    std::int64_t count;
    if (at < kHeaderSize) {
      count = std::min<std::int64_t>(end, kHeaderSize) - at;
      std::memcpy(dest + (at - offset), layout_.header + at, static_cast<std::size_t>(count));
      at += count;
      continue;
    }
    // The sector whose record holds `at`: the last one that starts at or
    // before it.
    const auto found = std::upper_bound(
        sectors.begin(), sectors.end(), at,
        [](std::int64_t place, const Sector& sector) { return place < sector.record; });
    const std::size_t index = static_cast<std::size_t>(found - sectors.begin()) - 1;
    const Sector& sector = sectors[index];
    const std::int64_t within = at - sector.record;
    if (sector.type == kUnreadable) {
      // The read error the walk met, met again; the end if it has gone.
      std::uint8_t byte;
      failed = imageDisk_->ReadAt(layout_.unreadAt, &byte, 1, error) < 0;
      break;
    }
    if (within < kSectorHeaderSize) {
      std::uint8_t header[kSectorHeaderSize];
      ImageDiskLayout::SectorHeader(sector, header);
      count = std::min<std::int64_t>(end - at, kSectorHeaderSize - within);
      std::memcpy(dest + (at - offset), header + within, static_cast<std::size_t>(count));
    } else if (IsCompressed(sector.type)) {
      count = std::min<std::int64_t>(end - at, sector.size - (within - kSectorHeaderSize));
      std::memset(dest + (at - offset), static_cast<std::uint8_t>(sector.data),
                  static_cast<std::size_t>(count));
    } else {
      const std::int64_t from = sector.data + (within - kSectorHeaderSize);
      if (from < dataFrom_ || from >= dataFrom_ + dataLength_) {
        // What a fetch cut short did not bring ends the read.
        if (cut) break;
        cut = !Fetch(index, from, end, length, error, failed);
      }
      count = std::min(
          {end - at, sector.size - (within - kSectorHeaderSize), dataFrom_ + dataLength_ - from});
      if (count <= 0) break;
      std::memcpy(dest + (at - offset), data_.data() + (from - dataFrom_),
                  static_cast<std::size_t>(count));
    }
    at += count;
  }
  if (at == offset && failed) return kReadError;
  return static_cast<std::int32_t>(at - offset);
}

}  // namespace d88
