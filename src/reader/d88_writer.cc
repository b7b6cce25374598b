/*
 * Lays one or more disk images out in D88 form on a WritableFile, track by track, in the order the
 * calls come. BeginImage appends a header holding only placeholders. Each WriteTrack appends
 * sector headers and data and notes the track's offset. EndImage rebuilds the header with the
 * final disk size and track table, and patches it either in the buffer or in place in the file.
 * All bytes go through Append and Flush, which track end_ (the logical size) and bufferStart_ (the
 * file offset of the buffer's first byte). A failed write is stored in failure_ and ends the
 * writer.
 */
#include "d88reader/d88_writer.h"

#include <cstring>
#include <limits>

#include "reader/coding.h"

namespace d88 {

namespace {

using Code = WriteError::Code;

// Disk sizes and track offsets are signed 32-bit, and a reader addresses
// images by signed 32-bit file offsets.
constexpr std::int64_t kMaxImageSize = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMaxImageStart = std::numeric_limits<std::int32_t>::max();

// Bytes gathered before they are written, so that the records of a usual
// track go out in a few writes instead of two for each record.
constexpr std::size_t kBufferSize = 64 * 1024;
// Append relies on this: once the buffer is flushed, any single piece fits it, so the buffer never
// grows past kBufferSize.
static_assert(kBufferSize >= kHeaderSize && kBufferSize >= kMaxDataSize,
              "each piece appended (an image header, a sector header, data) fits the buffer");

}  // namespace

D88Writer::D88Writer(WritableFile& file) : file_(file) {}

D88Writer::~D88Writer() = default;

WriteError D88Writer::Refused(Code code, std::int32_t track, std::int32_t record) {
  WriteError error;
  error.code = code;
  error.track = track;
  error.record = record;
  return error;
}

WriteError D88Writer::CheckState(bool imageWanted) const {
  // failure_ comes first, so after a failed write every call, Finish included, returns that same
  // failure.
  if (failure_) return failure_;
  if (finished_) return Refused(Code::kFinished);
  if (imageWanted && !imageOpen_) return Refused(Code::kImageNotBegun);
  if (!imageWanted && imageOpen_) return Refused(Code::kImageNotEnded);
  return WriteError();
}

WriteError D88Writer::BeginImage(const ImageInfo& info) {
  if (WriteError error = CheckState(/*imageWanted=*/false)) return error;
  if (info.name.size() > static_cast<std::size_t>(kNameLength)) return Refused(Code::kNameTooLong);
  if (info.name.find('\0') != std::string::npos) return Refused(Code::kNameHoldsNul);
  if (imageCount_ >= kMaxDisks) return Refused(Code::kTooManyImages);
  // runsOnTrack_ is never reset, so once a track that runs on has been written, no further image
  // can begin.
  if (runsOnTrack_ >= 0) return Refused(Code::kTrackRunsOn, runsOnTrack_);
  // An image may start at exactly 2^31 - 1, but not past it.
  if (end_ > kMaxImageStart) return Refused(Code::kFileTooLarge);

  imageOpen_ = true;
  ++imageCount_;
  imageStart_ = end_;
  info_ = info;
  trackOffsets_.fill(0);
  trackWritten_.fill(false);
  // Here end_ equals imageStart_, so the header says the disk size is kHeaderSize and has an
  // all-zero track table. EndImage overwrites it later.
  const std::array<std::uint8_t, kHeaderSize> header = Header();
  // Append fails only through WriteAt, which has already set failure_.
  if (!Append(header.data(), kHeaderSize)) return failure_;
  return WriteError();
}

WriteError D88Writer::CheckTrack(std::int32_t track, const RecordToWrite* records,
                                 std::int32_t count, bool& runsOn) {
  runsOn = false;
  if (count < 0 || count > kMaxTrackRecords) return Refused(Code::kRecordCountOutOfRange, track);
  const auto recordsOfTrack = static_cast<std::uint16_t>(count);
  for (std::int32_t position = 0; position < count; ++position) {
    const RecordToWrite& record = records[position];
    if (record.dataSize < 0 || record.dataSize > kMaxDataSize)
      return Refused(Code::kDataSizeOutOfRange, track, position);
    if (record.data == nullptr && record.dataSize > 0)
      return Refused(Code::kNoData, track, position);
    // The walk ends after the record whose position is its count - 1, and
    // after kMaxTrackRecords records whatever they say.
    const std::int32_t sectorCount = record.sectorCount.value_or(recordsOfTrack);
    const bool endsHere = position == sectorCount - 1;
    const bool last = position == count - 1;
    if (endsHere && !last) return Refused(Code::kCountEndsTrackEarly, track, position);
    // For example, three records that each claim 16 end at position 2, not 15, so the walk would
    // go on past the track.
    if (last && !endsHere && count < kMaxTrackRecords) runsOn = true;
  }
  return WriteError();
}

WriteError D88Writer::WriteTrack(std::int32_t track, const RecordToWrite* records,
                                 std::int32_t count) {
  if (WriteError error = CheckState(/*imageWanted=*/true)) return error;
  if (track < 0 || track >= kTrackCount) return Refused(Code::kTrackOutOfRange, track);
  const auto slot = static_cast<std::size_t>(track);
  // A track of no records is marked written too (see below), so it cannot be written twice either.
  if (trackWritten_[slot]) return Refused(Code::kTrackWrittenTwice, track);
  bool runsOn = false;
  if (WriteError error = CheckTrack(track, records, count, runsOn)) return error;
  // A track that ends where the file does ends there no more once anything
  // follows it: the walk would go on into it.
  if (count > 0 && runsOnTrack_ >= 0) return Refused(Code::kTrackRunsOn, runsOnTrack_);
  std::int64_t trackSize = 0;
  for (std::int32_t position = 0; position < count; ++position)
    trackSize += kSectorHeaderSize + records[position].dataSize;
  // This is the track's offset from the image's header. The first track written gets kHeaderSize.
  const std::int64_t offset = end_ - imageStart_;
  if (offset + trackSize > kMaxImageSize) return Refused(Code::kImageTooLarge, track);

  // The track is marked before the empty-track return, so even an empty track takes its slot.
  trackWritten_[slot] = true;
  // An entry of 0 is an absent track: a track of no records stays one.
  if (count == 0) return WriteError();
  trackOffsets_[slot] = static_cast<std::int32_t>(offset);
  if (runsOn) runsOnTrack_ = track;
  const auto recordsOfTrack = static_cast<std::uint16_t>(count);
  for (std::int32_t position = 0; position < count; ++position) {
    const RecordToWrite& record = records[position];
    std::uint8_t header[kSectorHeaderSize] = {};
    header[kIdCOffset] = record.c;
    header[kIdHOffset] = record.h;
    header[kIdROffset] = record.r;
    header[kIdNOffset] = record.n;
    // When no count is given, the track's own record count is used.
    EncodeFixed16(header + kSectorCountOffset, record.sectorCount.value_or(recordsOfTrack));
    header[kDensityOffset] = record.density;
    header[kDeletedMarkOffset] = record.deletedMark;
    header[kStatusOffset] = record.status;
    // CheckTrack has kept dataSize within 0..kMaxDataSize, so the cast keeps its value.
    EncodeFixed16(header + kDataSizeOffset, static_cast<std::uint16_t>(record.dataSize));
    if (!Append(header, kSectorHeaderSize) || !Append(record.data, record.dataSize))
      return failure_;
  }
  return WriteError();
}

WriteError D88Writer::WriteTrack(std::int32_t track, const std::vector<RecordToWrite>& records) {
  // More records than an int32 counts are more than a track holds anyway.
  const std::int32_t count = records.size() > static_cast<std::size_t>(kMaxTrackRecords)
                                 ? kMaxTrackRecords + 1
                                 : static_cast<std::int32_t>(records.size());
  return WriteTrack(track, records.data(), count);
}

WriteError D88Writer::EndImage() {
  if (WriteError error = CheckState(/*imageWanted=*/true)) return error;
  const std::array<std::uint8_t, kHeaderSize> header = Header();
  // The buffer is only ever flushed whole. So if the image started at or after bufferStart_, its
  // whole header is still in the buffer.
  if (imageStart_ >= bufferStart_) {
    // A small image's header is still in the buffer.
    std::memcpy(buffer_.data() + (imageStart_ - bufferStart_), header.data(), header.size());
  } else if (!WriteAt(imageStart_, header.data(), kHeaderSize)) {
    return failure_;
  }
  imageOpen_ = false;
  return WriteError();
}

WriteError D88Writer::Finish() {
  // Passing imageOpen_ lets either state through. Only failure_ and finished_ stop Finish.
  if (WriteError error = CheckState(/*imageWanted=*/imageOpen_)) return error;
  if (imageOpen_) {
    if (WriteError error = EndImage()) return error;
  }
  if (!Flush()) return failure_;
  finished_ = true;
  return WriteError();
}

std::array<std::uint8_t, kHeaderSize> D88Writer::Header() const {
  std::array<std::uint8_t, kHeaderSize> header = {};
  // BeginImage has capped the name at kNameLength and refused NULs. The zeroed array pads the rest
  // of the field.
  std::memcpy(header.data() + kNameOffset, info_.name.data(), info_.name.size());
  header[kWriteProtectOffset] = info_.writeProtect;
  header[kMediaTypeOffset] = info_.mediaType;
  // At BeginImage the image is its header alone.
  const std::int64_t diskSize = end_ > imageStart_ ? end_ - imageStart_ : kHeaderSize;
  EncodeFixed32(header.data() + kDiskSizeOffset, static_cast<std::uint32_t>(diskSize));
  for (std::int32_t track = 0; track < kTrackCount; ++track) {
    EncodeFixed32(header.data() + kTrackTableOffset + track * kTrackEntrySize,
                  static_cast<std::uint32_t>(trackOffsets_[static_cast<std::size_t>(track)]));
  }
  return header;
}

bool D88Writer::Append(const std::uint8_t* data, std::int32_t length) {
  // This early return covers records of no data, whose pointer may be null.
  if (length == 0) return true;
  // When the buffer is full, everything in it is written first, then the piece is appended to the
  // emptied buffer.
  if (buffer_.size() + static_cast<std::size_t>(length) > kBufferSize && !Flush()) return false;
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  buffer_.insert(buffer_.end(), data, data + length);
  end_ += length;
  return true;
}

bool D88Writer::Flush() {
  // On failure the buffer and bufferStart_ stay as they were, and failure_ holds the error.
  if (buffer_.empty()) return true;
  if (!WriteAt(bufferStart_, buffer_.data(), static_cast<std::int32_t>(buffer_.size())))
    return false;
  bufferStart_ += static_cast<std::int64_t>(buffer_.size());
  buffer_.clear();
  return true;
}

bool D88Writer::WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length) {
  SystemError error;
  if (file_.WriteAt(offset, data, length, error)) return true;
  // The rest of the stored error is cleared, so only the code and the system error are reported.
  failure_ = WriteError();
  failure_.code = Code::kWriteFailed;
  failure_.system = error;
  return false;
}

}  // namespace d88
