#include "d88reader/d88_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "d88reader/track_records.h"
#include "reader/buffered_file.h"
#include "reader/coding.h"
#include "reader/filler.h"
#include "reader/format_judge.h"
#include "reader/track_walker.h"

namespace d88 {

namespace {

constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

// Room for the records of a usual track, so that only unusual tracks make
// the index allocate as it walks.
constexpr std::size_t kIndexedRecordsAtFirst = 64;

bool IsByte(std::int32_t value) { return value >= 0 && value <= 0xFF; }

// Of the `dataSize` bytes at `dataOffset` of a file of unknown size (a
// stream's copy), those it holds.
std::int32_t HeldBytesMeasured(BufferedFile& file, std::int64_t dataOffset, std::int32_t dataSize) {
  // All of them when the last is there.
  std::uint8_t last;
  file.Seek(dataOffset + dataSize - 1);
  if (dataSize == 0 || file.Read(&last, 1) == 1) return dataSize;
  // After a read error at the last byte, the bytes before it are counted
  // and it is not read again: one error, met once.
  const std::int32_t wanted = file.ReadFailed() ? dataSize - 1 : dataSize;
  std::uint8_t chunk[4096];
  file.Seek(dataOffset);
  std::int32_t held = 0;
  for (std::int32_t got; held < wanted; held += got) {
    const std::int32_t left = wanted - held;
    const std::int32_t want = left < static_cast<std::int32_t>(sizeof chunk)
                                  ? left
                                  : static_cast<std::int32_t>(sizeof chunk);
    got = file.Read(chunk, want);
    if (got < want) return held + got;
  }
  return held;
}

// Of the `dataSize` bytes of a record's data at `dataOffset`, those the file
// holds. Only a file that ends inside the data needs its bytes counted, and
// that is the last record any walk reaches.
inline std::int32_t HeldBytes(BufferedFile& file, std::int64_t dataOffset, std::int32_t dataSize) {
  const std::int64_t size = file.KnownSize();
  if (size < 0) return HeldBytesMeasured(file, dataOffset, dataSize);
  const std::int64_t there = size > dataOffset ? size - dataOffset : 0;
  return there < dataSize ? static_cast<std::int32_t>(there) : dataSize;
}

// Whether `file` holds an image header whole at `offset`. A stream's copy
// is never read that far: it ends at BufferedFile::kStreamLimit.
bool HoldsHeaderAt(BufferedFile& file, std::int64_t offset) {
  if (file.IsStreamCopy()) return false;
  if (file.KnownSize() >= 0) return file.KnownSize() - kHeaderSize >= offset;
  std::uint8_t header[kHeaderSize];
  file.Seek(offset);
  return file.ReadExact(header, kHeaderSize);
}

}  // namespace

struct D88Reader::Rep {
  explicit Rep(Reporter* reporter) : file(reporter) {}

  // The records of the track read last, as far as reads have walked it.
  // Keyed by the file offset of the track's first record: images and tracks
  // whose entries lead to the same records share what one walk found.
  struct IndexedRecord {
    std::int64_t dataOffset;
    std::int32_t dataSize;
    std::uint8_t status;
  };
  struct TrackIndex {
    std::int64_t start = -1;         // -1: nothing indexed
    TrackWalker<kReadWalk> walk;     // goes on where the index ends
    std::vector<std::uint32_t> ids;  // PackSectorId of each record, stored order
    std::vector<IndexedRecord> records;
  };

  // What the last ReadSectorIds listed, for which track start and length:
  // images and tracks that share records list them with one walk.
  struct IdList {
    std::int64_t start = -1;  // -1: nothing listed
    std::int32_t length = 0;
    std::vector<std::uint8_t> ids;
  };

  // Where the record walk of ReadTrackRecord stands: a walk that asks for
  // the records one after the other goes on from here.
  struct RecordWalk {
    std::int64_t start = -1;  // -1: no walk
    // The track and disk it walks: a walk asked for the next record of
    // the same finds its records without looking at the track table.
    std::int32_t track = -1;
    std::int32_t diskStart = -1;
    TrackWalker<kRecordWalk> walk;
  };

  // Forgets what walks found: for a file just opened or closed.
  void Forget() {
    index.start = -1;
    idList.start = -1;
    recordWalk.start = -1;
  }

  // The first record of the track starting at `start` whose packed ID is
  // `id`, walking on from the index's end as far as needed; nullptr when
  // the track has none (or a read error ended the walk).
  const IndexedRecord* FindRecord(std::int64_t start, std::uint32_t id);
  // The record ReadSector reads for (c, h, r, n) on the track starting at
  // `start` (-1: absent), or nullptr.
  const IndexedRecord* FindSector(std::int64_t start, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n) {
    // An ID outside a byte's range matches no record.
    if (start < 0 || !(IsByte(c) && IsByte(h) && IsByte(r) && IsByte(n))) return nullptr;
    return FindRecord(start,
                      PackSectorId(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                                   static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n)));
  }

  // ReadSector on the track starting at `start` (-1: absent). Inline: a
  // run reads each of its sectors through it.
  std::int32_t ReadSector(std::int64_t start, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::uint8_t* dest, std::int32_t maxLength) {
    if (maxLength < 0) return 0;
    const IndexedRecord* record = FindSector(start, c, h, r, n);
    if (record == nullptr) return 0;
    file.Seek(record->dataOffset);
    return file.Read(dest, record->dataSize < maxLength ? record->dataSize : maxLength);
  }

  // Whether the `dataSize` bytes at `dataOffset` are filler (IsFiller).
  // Nearly every sector differs from it in its first bytes, which are read
  // first, and mostly from the buffer.
  bool IsFillerAt(std::int64_t dataOffset, std::int32_t dataSize);

  BufferedFile file;
  TrackIndex index;
  IdList idList;
  RecordWalk recordWalk;
};

const D88Reader::Rep::IndexedRecord* D88Reader::Rep::FindRecord(std::int64_t start,
                                                                std::uint32_t id) {
  if (index.start != start) {
    index.start = start;
    index.walk = TrackWalker<kReadWalk>(start);
    index.ids.clear();
    index.records.clear();
    index.ids.reserve(kIndexedRecordsAtFirst);
    index.records.reserve(kIndexedRecordsAtFirst);
  }
  const auto known = std::find(index.ids.begin(), index.ids.end(), id);
  if (known != index.ids.end())
    return &index.records[static_cast<std::size_t>(known - index.ids.begin())];
  while (const std::uint8_t* header = index.walk.Next(file)) {
    index.ids.push_back(IdOf(header));
    index.records.push_back(
        IndexedRecord{index.walk.DataOffset(), index.walk.DataSize(), header[kStatusOffset]});
    if (index.ids.back() == id) return &index.records.back();
  }
  // A read error is no end of the track: the next read walks again.
  if (index.walk.Failed()) index.start = -1;
  return nullptr;
}

bool D88Reader::Rep::IsFillerAt(std::int64_t dataOffset, std::int32_t dataSize) {
  if (dataSize < kFillerTextSize) return false;
  std::uint8_t chunk[kFillerTextSize * 64];
  file.Seek(dataOffset);
  for (std::int32_t done = 0; done < dataSize;) {
    // The first piece alone, then larger ones: each a whole number of
    // repetitions, so that every piece starts the text afresh.
    const std::int32_t piece =
        done == 0 ? kFillerTextSize : static_cast<std::int32_t>(sizeof chunk);
    const std::int32_t wanted = dataSize - done < piece ? dataSize - done : piece;
    if (file.Read(chunk, wanted) != wanted || !RepeatsFillerText(chunk, wanted)) return false;
    done += wanted;
  }
  return true;
}

bool D88Reader::HasTrack(std::int32_t track) const {
  if (!rep_->file.IsOpen() || diskStart_ < 0) return false;
  if (track < 0 || track >= tableEntries_) return false;
  const std::int32_t entry = trackTable_[static_cast<std::size_t>(track)];
  // 0 marks an absent track; a negative entry would point before the image.
  return entry > 0 && entry <= diskSize_;
}

// Inline: every read starts here.
inline std::int64_t D88Reader::TrackStart(std::int32_t track) const {
  if (!HasTrack(track)) return -1;
  return static_cast<std::int64_t>(diskStart_) + trackTable_[static_cast<std::size_t>(track)];
}

D88Reader::D88Reader(Reporter* reporter) : rep_(std::make_unique<Rep>(reporter)) {}

D88Reader::~D88Reader() = default;

D88Reader::Reporter::~Reporter() = default;

const StreamProblem& D88Reader::GetStreamProblem() const { return rep_->file.StreamProblem(); }

void D88Reader::Close() {
  rep_->file.Close();
  rep_->Forget();
  openError_ = OpenError();
  indexError_.reset();
  diskCount_ = 0;
  unreadImagesOffset_ = -1;
  judgement_ = FileJudgement();
  ResetSelection();
}

// Each Open closes the file held before, and keeps why it failed, if it did.
bool D88Reader::Open(const char* path) {
  Close();
  if (path == nullptr) return true;
  if (!rep_->file.Open(path)) {
    openError_ = rep_->file.OpenError();
    return false;
  }
  return IndexImages();
}

bool D88Reader::Open(std::unique_ptr<RandomAccessFile> file) {
  Close();
  if (!rep_->file.Open(std::move(file))) {
    openError_ = rep_->file.OpenError();
    return false;
  }
  return IndexImages();
}

bool D88Reader::Open(std::unique_ptr<SequentialFile> stream) {
  Close();
  if (!rep_->file.OpenStream(std::move(stream))) {
    openError_ = rep_->file.OpenError();
    return false;
  }
  return IndexImages();
}

bool D88Reader::OpenStandardInput() {
  Close();
  if (!rep_->file.OpenStandardInput()) {
    openError_ = rep_->file.OpenError();
    return false;
  }
  return IndexImages();
}

bool D88Reader::IndexImages() {
  // What the file is decides how it is read.
  judgement_ = JudgeOpenedFile(rep_->file);
  std::int64_t position = 0;
  std::uint8_t copy[kHeaderSize];
  while (diskCount_ < kMaxDisks) {
    rep_->file.Seek(position);
    // The first header comes through the buffer, which then holds the start
    // of the image read next. Later headers are read on their own: refilling
    // the buffer for each would read 64 KiB per image.
    const std::uint8_t* header = copy;
    if (diskCount_ == 0) {
      header = rep_->file.ReadRecord(kHeaderSize);
      if (header == nullptr) break;
    } else if (!rep_->file.ReadExact(copy, kHeaderSize)) {
      break;
    }
    diskStarts_[diskCount_++] = static_cast<std::int32_t>(position);
    position += DecodeSigned32(header + kDiskSizeOffset);
    // Images are addressed by signed 32-bit offsets; a chain leaving that
    // range has no further image.
    if (position < 0) break;
    if (position > kMaxOffset) {
      // There may well be one, though, in a file that large: it is said.
      if (diskCount_ < kMaxDisks && HoldsHeaderAt(rep_->file, position))
        unreadImagesOffset_ = position;
      break;
    }
  }
  indexError_ = rep_->file.TakeError();
  return true;
}

void D88Reader::ResetSelection() {
  diskStart_ = -1;
  mediaType_ = -1;
  writeProtect_ = -1;
  diskSize_ = 0;
  diskName_[0] = '\0';
}

ReadOutcome D88Reader::SelectDisk(std::int32_t index) {
  if (!rep_->file.IsOpen()) return {};
  ResetSelection();
  if (index < 0 || index >= diskCount_) return {};

  rep_->file.Seek(diskStarts_[index]);
  const std::uint8_t* header = rep_->file.ReadRecord(kHeaderSize);
  if (header == nullptr) return {false, rep_->file.TakeError()};

  for (std::int32_t track = 0; track < kTrackCount; ++track) {
    trackTable_[static_cast<std::size_t>(track)] =
        DecodeSigned32(header + kTrackTableOffset + track * kTrackEntrySize);
  }
  tableEntries_ = TrackTableEntries(trackTable_, DecodeSigned32(header + kDiskSizeOffset));
  mediaType_ = header[kMediaTypeOffset];
  writeProtect_ = header[kWriteProtectOffset];
  diskSize_ = DecodeSigned32(header + kDiskSizeOffset);
  std::int32_t length = 0;
  while (length < kNameLength && header[kNameOffset + length] != 0) {
    diskName_[length] = static_cast<char>(header[kNameOffset + length]);
    ++length;
  }
  diskName_[length] = '\0';
  diskStart_ = diskStarts_[index];
  return {true, std::nullopt};
}

DiskExtent D88Reader::MeasureDisk() {
  if (!rep_->file.IsOpen() || diskStart_ < 0 || diskSize_ <= kHeaderSize) {
    return {diskSize_ > 0 ? diskSize_ : 0, std::nullopt};
  }
  // SelectDisk read the header whole.
  const std::int64_t start = diskStart_;
  const std::int64_t end = rep_->file.SizeUpTo(start + kHeaderSize, start + diskSize_);
  if (end < 0) return {0, rep_->file.TakeError()};
  return {end - start, rep_->file.TakeError()};
}

ReadResult D88Reader::ReadSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                                 std::int32_t n, std::uint8_t* dest, std::int32_t maxLength) {
  const std::int32_t bytes = rep_->ReadSector(TrackStart(track), c, h, r, n, dest, maxLength);
  return {bytes, rep_->file.TakeError()};
}

SectorStatus D88Reader::GetSectorStatus(std::int32_t track, std::int32_t c, std::int32_t h,
                                        std::int32_t r, std::int32_t n) {
  const Rep::IndexedRecord* record = rep_->FindSector(TrackStart(track), c, h, r, n);
  if (record == nullptr) return {-1, false, rep_->file.TakeError()};
  const std::int32_t status = record->status;
  const bool filler = rep_->IsFillerAt(record->dataOffset, record->dataSize);
  return {status, filler, rep_->file.TakeError()};
}

ReadResult D88Reader::ReadSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                  std::int32_t r, std::int32_t n, std::uint8_t* dest,
                                  std::int32_t total, SectorRange range) {
  if (n < 0 || n > 0xFF) return {};
  // 128 << n leaves 32 bits from n = 24 on; such a sector outgrows any total.
  const std::int32_t sectorBytes =
      n < 24 ? kSectorSizeBase << n : std::numeric_limits<std::int32_t>::max();
  std::int32_t delivered = 0;
  for (RunSector at{track, c, h, r, n}; delivered < total; at = NextRunSector(at, range)) {
    const std::int32_t left = total - delivered;
    const std::int32_t chunk = sectorBytes < left ? sectorBytes : left;
    if (rep_->ReadSector(TrackStart(at.track), at.c, at.h, at.r, at.n, dest + delivered, chunk) <
        chunk)
      break;
    delivered += chunk;
  }
  return {delivered, rep_->file.TakeError()};
}

ReadResult D88Reader::ReadSectorIds(std::int32_t track, std::uint8_t* buf, std::int32_t length) {
  const std::int64_t start = TrackStart(track);
  if (length < kSectorIdSize || start < 0) return {};
  Rep::IdList& list = rep_->idList;
  if (list.start == start && list.length == length) {
    std::copy(list.ids.begin(), list.ids.end(), buf);
    return {static_cast<std::int32_t>(list.ids.size()), std::nullopt};
  }
  // Unlike a read, a count of 0 goes on listing: the walk is bounded by
  // `length` and by the end of the file.
  TrackWalker<kListWalk> walk(start);
  std::int32_t written = 0;
  while (length - written >= kSectorIdSize) {
    const std::uint8_t* header = walk.Next(rep_->file);
    if (header == nullptr) break;
    std::copy(header + kIdCOffset, header + kIdCOffset + kSectorIdSize, buf + written);
    written += kSectorIdSize;
  }
  // A list a read error cut short is not the track's: the next call walks
  // again.
  if (walk.Failed()) {
    list.start = -1;
  } else {
    list.start = start;
    list.length = length;
    list.ids.assign(buf, buf + written);
  }
  return {written, rep_->file.TakeError()};
}

ReadOutcome D88Reader::ReadTrackRecord(std::int32_t track, std::int32_t position,
                                       TrackRecord& record) {
  Rep::RecordWalk& at = rep_->recordWalk;
  // The same image's header gives the same track table; a file opened
  // since has ended the walk.
  const bool goesOn = at.start >= 0 && at.track == track && at.diskStart == diskStart_ &&
                      at.walk.Walked() == position;
  if (!goesOn) {
    const std::int64_t start = TrackStart(track);
    if (start < 0 || position < 0) return {};
    if (at.start != start || at.walk.Walked() > position) {
      at.start = start;
      at.walk = TrackWalker<kRecordWalk>(start);
    }
    at.track = track;
    at.diskStart = diskStart_;
  }
  BufferedFile& file = rep_->file;
  const std::uint8_t* header = nullptr;
  while (at.walk.Walked() <= position) {
    header = at.walk.Next(file);
    if (header == nullptr) {
      // A read error is no end of the track: the next call walks again, and
      // meets it again, instead of going on from a walk that ended.
      if (at.walk.Failed()) at.start = -1;
      return {false, file.TakeError()};
    }
  }
  record.c = header[kIdCOffset];
  record.h = header[kIdHOffset];
  record.r = header[kIdROffset];
  record.n = header[kIdNOffset];
  record.sectorCount = DecodeFixed16(header + kSectorCountOffset);
  record.density = header[kDensityOffset];
  record.deletedMark = header[kDeletedMarkOffset];
  record.status = header[kStatusOffset];
  record.dataSize = at.walk.DataSize();
  record.offset = at.walk.Offset();
  record.held = HeldBytes(file, at.walk.DataOffset(), record.dataSize);
  const std::int64_t dataOffset = at.walk.DataOffset();
  record.filler = record.held == record.dataSize && rep_->IsFillerAt(dataOffset, record.dataSize);
  return {true, file.TakeError()};
}

ReadResult D88Reader::ReadRecordData(const TrackRecord& record, std::uint8_t* dest,
                                     std::int32_t maxLength) {
  if (record.offset < 0 || record.dataSize <= 0 || maxLength <= 0) return {};
  rep_->file.Seek(record.offset + kSectorHeaderSize);
  const std::int32_t bytes =
      rep_->file.Read(dest, record.dataSize < maxLength ? record.dataSize : maxLength);
  return {bytes, rep_->file.TakeError()};
}

}  // namespace d88
