#include "d88reader/track_records.h"

#include <cinttypes>
#include <cstdio>

#include "reader/buffered_file.h"
#include "reader/coding.h"

namespace d88 {

std::string StatusText(std::uint8_t status) {
  for (const StatusName& name : kStatusNames) {
    if ((status & kStatusMask) == name.value) return std::string(name.text);
  }
  char text[16];
  std::snprintf(text, sizeof text, "status 0x%02" PRIX8, status);
  return text;
}

TrackRecordWalk::TrackRecordWalk(D88Reader& reader, std::int32_t track) : reader_(reader) {
  if (reader.HasTrack(track)) {
    next_ = static_cast<std::int64_t>(reader.diskStart_) + reader.trackTable_[track];
  }
}

bool TrackRecordWalk::Next(TrackRecord& record) {
  if (next_ < 0) return false;
  BufferedFile& file = *reader_.file_;
  file.Seek(next_);
  const std::uint8_t* header = file.ReadRecord(kSectorHeaderSize);
  if (header == nullptr) {
    next_ = -1;
    return false;
  }
  record.c = header[kIdCOffset];
  record.h = header[kIdHOffset];
  record.r = header[kIdROffset];
  record.n = header[kIdNOffset];
  record.sectorCount = DecodeFixed16(header + kSectorCountOffset);
  record.density = header[kDensityOffset];
  record.deletedMark = header[kDeletedMarkOffset];
  record.status = header[kStatusOffset];
  record.dataSize = DecodeFixed16(header + kDataSizeOffset);
  record.offset = next_;

  // How much of the data the file holds: all of it when its last byte is
  // there. Only a file that ends inside the data needs its bytes counted,
  // and that is the last record any walk reaches.
  const std::int64_t dataStart = next_ + kSectorHeaderSize;
  const std::int64_t size = file.KnownSize();
  if (size >= 0) {
    const std::int64_t there = size > dataStart ? size - dataStart : 0;
    record.held = there < record.dataSize ? static_cast<std::int32_t>(there) : record.dataSize;
  } else {
    record.held = record.dataSize;
    std::uint8_t last;
    file.Seek(dataStart + record.dataSize - 1);
    if (record.dataSize > 0 && file.Read(&last, 1) != 1) {
      std::uint8_t chunk[4096];
      file.Seek(dataStart);
      record.held = 0;
      for (std::int32_t got; record.held < record.dataSize; record.held += got) {
        const std::int32_t left = record.dataSize - record.held;
        const std::int32_t want = left < static_cast<std::int32_t>(sizeof chunk) ? left : static_cast<std::int32_t>(sizeof chunk);
        got = file.Read(chunk, want);
        if (got < want) {
          record.held += got;
          break;
        }
      }
    }
  }

  ++walked_;
  const bool last = walked_ - 1 == record.sectorCount - 1 || walked_ >= kMaxTrackRecords;
  next_ = last ? -1 : dataStart + record.dataSize;
  return true;
}

std::int32_t TrackTableEntries(std::span<const std::int32_t, kTrackCount> table,
                               std::int32_t diskSize) {
  std::int32_t firstTrack = -1;  // smallest offset of a present track
  for (std::int32_t track = 0; track < kShortTrackTableCount; ++track) {
    const std::int32_t entry = table[static_cast<std::size_t>(track)];
    if (entry > 0 && entry <= diskSize && (firstTrack < 0 || entry < firstTrack)) firstTrack = entry;
  }
  std::int32_t entries = kShortTrackTableCount;
  while (entries < kTrackCount &&
         (firstTrack < 0 || kTrackTableOffset + entries * kTrackEntrySize < firstTrack)) {
    ++entries;
  }
  return entries;
}

}  // namespace d88
