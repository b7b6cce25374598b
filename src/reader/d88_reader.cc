#include "d88reader/d88_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "reader/buffered_file.h"
#include "reader/coding.h"
#include "reader/format_judge.h"
#include "d88reader/track_records.h"

namespace d88 {

namespace {

constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

// Data at least this large is skipped by fetching the next record header on
// its own: buffering after it would mostly read data the walk skips again.
constexpr std::int32_t kLoneRecordGap = BufferedFile::kBufferSize / 2;

// Room for the records of a usual track, so that only unusual tracks make
// the index allocate as it walks.
constexpr std::size_t kIndexedRecordsAtFirst = 64;

// A sector ID as one number, C in the low byte. IDs of records and IDs asked
// for compare equal exactly when all four bytes do.
std::uint32_t PackId(std::uint32_t c, std::uint32_t h, std::uint32_t r, std::uint32_t n) {
  return c | h << 8 | r << 16 | n << 24;
}

std::uint32_t IdOf(const std::uint8_t* header) {
  return PackId(header[kIdCOffset], header[kIdHOffset], header[kIdROffset],
                header[kIdNOffset]);
}

// The sector header at the file's position, which follows data of
// `skippedData` bytes (0 at a track's start).
const std::uint8_t* ReadSectorHeader(BufferedFile& file, std::int32_t skippedData) {
  if (skippedData >= kLoneRecordGap) return file.ReadLoneRecord(kSectorHeaderSize);
  return file.ReadRecord(kSectorHeaderSize);
}

bool IsByte(std::int32_t value) { return value >= 0 && value <= 0xFF; }

std::int32_t SectorCount(const std::uint8_t* header) {
  return DecodeFixed16(header + kSectorCountOffset);
}

std::int32_t DataSize(const std::uint8_t* header) {
  return DecodeFixed16(header + kDataSizeOffset);
}

}  // namespace

D88Reader::D88Reader() : file_(std::make_unique<BufferedFile>()) {}

D88Reader::~D88Reader() = default;

const char* D88Reader::GetOpenError() const { return file_->OpenError().c_str(); }
const char* D88Reader::GetStreamProblem() const { return file_->StreamProblem().c_str(); }
std::int32_t D88Reader::GetReadErrorCount() const { return file_->ReadErrorCount(); }
std::int64_t D88Reader::GetReadErrorOffset() const { return file_->FirstReadError().offset; }
const char* D88Reader::GetReadErrorReason() const { return file_->FirstReadError().reason.c_str(); }
std::int64_t D88Reader::GetLastReadErrorOffset() const { return file_->LastReadError().offset; }
const char* D88Reader::GetLastReadErrorReason() const { return file_->LastReadError().reason.c_str(); }

bool D88Reader::Open(const char* path) {
  file_->Close();
  index_.start = -1;
  idList_.start = -1;
  diskCount_ = 0;
  mediaType_ = -1;
  writeProtect_ = -1;
  judgement_ = FileJudgement();
  if (path == nullptr) return true;

  ResetSelection();
  if (!file_->Open(path)) return false;
  IndexImages();
  return true;
}

bool D88Reader::Open(std::unique_ptr<RandomAccessFile> file) {
  Open(nullptr);
  ResetSelection();
  if (!file_->Open(std::move(file))) return false;
  IndexImages();
  return true;
}

bool D88Reader::OpenStandardInput() {
  Open(nullptr);
  ResetSelection();
  if (!file_->OpenStandardInput()) return false;
  IndexImages();
  return true;
}

void D88Reader::IndexImages() {
  // What the file is decides how it is read.
  judgement_ = JudgeOpenedFile(*file_);
  std::int64_t position = 0;
  std::uint8_t copy[kHeaderSize];
  while (diskCount_ < kMaxDisks) {
    file_->Seek(position);
    // The first header comes through the buffer, which then holds the start
    // of the image read next. Later headers are read on their own: refilling
    // the buffer for each would read 64 KiB per image.
    const std::uint8_t* header = copy;
    if (diskCount_ == 0) {
      header = file_->ReadRecord(kHeaderSize);
      if (header == nullptr) break;
    } else if (!file_->ReadExact(copy, kHeaderSize)) {
      break;
    }
    diskStarts_[diskCount_++] = static_cast<std::int32_t>(position);
    position += DecodeSigned32(header + kDiskSizeOffset);
    // Images are addressed by signed 32-bit offsets; a chain leaving that
    // range has no further image.
    if (position < 0 || position > kMaxOffset) break;
  }
}

void D88Reader::SetSectorRange(std::int32_t first, std::int32_t last) {
  firstSector_ = first;
  lastSector_ = last;
}

void D88Reader::ResetSelection() {
  diskStart_ = -1;
  mediaType_ = -1;
  writeProtect_ = -1;
  diskSize_ = 0;
  diskName_[0] = '\0';
}

bool D88Reader::SelectDisk(std::int32_t index) {
  if (!file_->IsOpen()) return false;
  ResetSelection();
  if (index < 0 || index >= diskCount_) return false;

  file_->Seek(diskStarts_[index]);
  const std::uint8_t* header = file_->ReadRecord(kHeaderSize);
  if (header == nullptr) return false;

  for (std::int32_t track = 0; track < kTrackCount; ++track) {
    trackTable_[track] =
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
  return true;
}

bool D88Reader::HasTrack(std::int32_t track) const {
  if (!file_->IsOpen() || diskStart_ < 0) return false;
  if (track < 0 || track >= tableEntries_) return false;
  const std::int32_t entry = trackTable_[track];
  // 0 marks an absent track; a negative entry would point before the image.
  return entry > 0 && entry <= diskSize_;
}

bool D88Reader::SeekTrack(std::int32_t track) {
  if (!HasTrack(track)) return false;
  file_->Seek(static_cast<std::int64_t>(diskStart_) + trackTable_[track]);
  return true;
}

std::int32_t D88Reader::ReadSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                   std::int32_t r, std::int32_t n, std::uint8_t* dest,
                                   std::int32_t maxLength) {
  if (maxLength < 0) return 0;
  const IndexedRecord* record = FindSector(track, c, h, r, n);
  if (record == nullptr) return 0;
  file_->Seek(record->dataOffset);
  return file_->Read(dest, record->dataSize < maxLength ? record->dataSize : maxLength);
}

std::int32_t D88Reader::GetSectorStatus(std::int32_t track, std::int32_t c, std::int32_t h,
                                        std::int32_t r, std::int32_t n) {
  const IndexedRecord* record = FindSector(track, c, h, r, n);
  return record == nullptr ? -1 : record->status;
}

const D88Reader::IndexedRecord* D88Reader::FindSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                                      std::int32_t r, std::int32_t n) {
  if (!HasTrack(track)) return nullptr;
  const std::int64_t start = static_cast<std::int64_t>(diskStart_) + trackTable_[track];
  // An ID outside a byte's range matches no record.
  if (!(IsByte(c) && IsByte(h) && IsByte(r) && IsByte(n))) return nullptr;
  return FindRecord(start, PackId(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(h),
                                  static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(n)));
}

const D88Reader::IndexedRecord* D88Reader::FindRecord(std::int64_t start, std::uint32_t id) {
  TrackIndex& index = index_;
  if (index.start != start) {
    index.start = start;
    index.next = start;
    index.complete = false;
    index.ids.clear();
    index.records.clear();
    index.ids.reserve(kIndexedRecordsAtFirst);
    index.records.reserve(kIndexedRecordsAtFirst);
  }
  for (std::size_t i = 0; i < index.ids.size(); ++i) {
    if (index.ids[i] == id) return &index.records[i];
  }
  // The walk ends at a count of 0 or at the first record whose position
  // reaches its own count - 1, so records that disagree on the count still
  // end it within 65535 records.
  std::int32_t lastDataSize = 0;
  if (!index.records.empty()) lastDataSize = index.records.back().dataSize;
  while (!index.complete) {
    const std::int32_t errorsBefore = file_->ReadErrorCount();
    file_->Seek(index.next);
    const std::uint8_t* header = ReadSectorHeader(*file_, lastDataSize);
    if (header == nullptr) {
      // A read error is no end of the track: the next read walks again.
      if (file_->ReadErrorCount() != errorsBefore) {
        index.start = -1;
        return nullptr;
      }
      index.complete = true;
      break;
    }
    const std::int32_t count = SectorCount(header);
    if (count == 0) {
      index.complete = true;
      break;
    }
    lastDataSize = DataSize(header);
    const std::int64_t dataOffset = index.next + kSectorHeaderSize;
    index.ids.push_back(IdOf(header));
    index.records.push_back(IndexedRecord{dataOffset, lastDataSize, header[kStatusOffset]});
    index.next = dataOffset + lastDataSize;
    if (static_cast<std::int32_t>(index.records.size()) >= count) index.complete = true;
    if (index.ids.back() == id) return &index.records.back();
  }
  return nullptr;
}

std::int32_t D88Reader::ReadSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                    std::int32_t r, std::int32_t n, std::uint8_t* dest,
                                    std::int32_t total) {
  if (n < 0 || n > 0xFF) return 0;
  // 128 << n leaves 32 bits from n = 24 on; such a sector outgrows any total.
  const std::int32_t sectorBytes =
      n < 24 ? kSectorSizeBase << n : std::numeric_limits<std::int32_t>::max();
  std::int32_t delivered = 0;
  for (RunSector at{track, c, h, r, n}; delivered < total;
       at = NextRunSector(at, firstSector_, lastSector_)) {
    const std::int32_t left = total - delivered;
    const std::int32_t chunk = sectorBytes < left ? sectorBytes : left;
    if (ReadSector(at.track, at.c, at.h, at.r, at.n, dest + delivered, chunk) < chunk) break;
    delivered += chunk;
  }
  return delivered;
}

std::int32_t D88Reader::ReadSectorIds(std::int32_t track, std::uint8_t* buf,
                                      std::int32_t length) {
  if (length < kSectorIdSize || !SeekTrack(track)) return 0;
  const std::int64_t start = file_->Position();
  if (idList_.start == start && idList_.length == length) {
    std::copy(idList_.ids.begin(), idList_.ids.end(), buf);
    return static_cast<std::int32_t>(idList_.ids.size());
  }
  const std::int32_t errorsBefore = file_->ReadErrorCount();
  std::int32_t written = 0;
  // Unlike ReadSector, a count of 0 goes on listing: the walk is bounded by
  // `length` and by the end of the file.
  std::int32_t lastDataSize = 0;
  for (std::int32_t i = 0; length - written >= kSectorIdSize; ++i) {
    const std::uint8_t* header = ReadSectorHeader(*file_, lastDataSize);
    if (header == nullptr) break;
    buf[written + 0] = header[kIdCOffset];
    buf[written + 1] = header[kIdHOffset];
    buf[written + 2] = header[kIdROffset];
    buf[written + 3] = header[kIdNOffset];
    written += kSectorIdSize;
    if (i == SectorCount(header) - 1) break;
    lastDataSize = DataSize(header);
    file_->Skip(lastDataSize);
  }
  // A list a read error cut short is not the track's: the next call walks
  // again.
  if (file_->ReadErrorCount() == errorsBefore) {
    idList_.start = start;
    idList_.length = length;
    idList_.ids.assign(buf, buf + written);
  } else {
    idList_.start = -1;
  }
  return written;
}

}  // namespace d88
