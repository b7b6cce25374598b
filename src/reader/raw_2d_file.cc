/*
 * Presents a raw 2D image as a D88 file whose image header is built once at construction, whose
 * sector headers are rebuilt from the sector number on each read, and whose sector data are the
 * raw file's bytes. ReadAt maps the asked range through RawOffsetFrom to one contiguous raw range,
 * reads that into data_, then walks the range copying header, sector-header or data pieces in
 * turn. SourceOffset uses the same mapping.
 */
#include "reader/raw_2d_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace d88 {
namespace {

constexpr std::int32_t kRecordSize = kSectorHeaderSize + kRaw2DSectorSize;
constexpr std::int32_t kRawSectorCount = kRaw2DTracks * kRaw2DSectors;

// Ties the image size to its layout, so any change to a sector or header size that breaks the
// layout fails to compile.
static_assert(kRaw2DAsD88Size == kHeaderSize + kRawSectorCount * kRecordSize);

// Little-endian, the byte order of every D88 field written here.
void PutFixed16(std::uint8_t* p, std::int32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutFixed32(std::uint8_t* p, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// The offset in the raw file of the first data byte at or after `offset` of
// the D88 file; kRaw2DFileSize past the last.
std::int64_t RawOffsetFrom(std::int64_t offset) {
  // Image header bytes map to raw offset 0, the first data byte after them.
  if (offset <= kHeaderSize) return 0;
  const std::int64_t sector = (offset - kHeaderSize) / kRecordSize;
  const std::int64_t within = (offset - kHeaderSize) % kRecordSize;
  // With 688-byte header and 272-byte records: offset 688+272+20 gives sector 1, within 20, raw
  // 256+4=260; within 5 is a sector header byte, so raw 256.
  return sector * kRaw2DSectorSize + (within < kSectorHeaderSize ? 0 : within - kSectorHeaderSize);
}

}  // namespace

// The image header never changes, so it is built once here.
Raw2DFile::Raw2DFile(std::unique_ptr<RandomAccessFile> raw) : raw_(std::move(raw)) {
  Header(header_);
}

void Raw2DFile::Header(std::uint8_t (&header)[kHeaderSize]) {
  std::memset(header, 0, sizeof header);
  header[kWriteProtectOffset] = kWriteProtectOff;
  header[kMediaTypeOffset] = kMedia2D;
  PutFixed32(header + kDiskSizeOffset, kRaw2DAsD88Size);
  for (std::int32_t track = 0; track < kRaw2DTracks; ++track) {
    PutFixed32(header + kTrackTableOffset + track * kTrackEntrySize,
               kHeaderSize + track * kRaw2DTrackSize);
  }
}

void Raw2DFile::SectorHeader(std::int32_t k, std::uint8_t (&header)[kSectorHeaderSize]) {
  std::memset(header, 0, sizeof header);
  const std::int32_t track = k / kRaw2DSectors;
  header[kIdCOffset] = static_cast<std::uint8_t>(track / kRaw2DHeads);
  header[kIdHOffset] = static_cast<std::uint8_t>(track % kRaw2DHeads);
  // R counts from 1 within each track while k counts from 0.
  header[kIdROffset] = static_cast<std::uint8_t>(k % kRaw2DSectors + 1);
  header[kIdNOffset] = static_cast<std::uint8_t>(kRaw2DSizeCode);
  PutFixed16(header + kSectorCountOffset, kRaw2DSectors);
  // Density, deleted-data mark and status 0: MFM, normal data, read well.
  PutFixed16(header + kDataSizeOffset, kRaw2DSectorSize);
}

std::int64_t Raw2DFile::Size() const { return raw_->Size() < 0 ? -1 : kRaw2DAsD88Size; }

std::int64_t Raw2DFile::SourceOffset(std::int64_t offset) const {
  // Clamping makes any offset past the end map to the end of the raw data.
  return RawOffsetFrom(std::min<std::int64_t>(offset, kRaw2DAsD88Size));
}

std::int32_t Raw2DFile::ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                               SystemError& error) {
  if (offset < 0 || length <= 0 || offset >= kRaw2DAsD88Size) return 0;
  const std::int64_t end = std::min<std::int64_t>(offset + length, kRaw2DAsD88Size);

  // The raw bytes of all the data the read covers, with one read.
  const std::int64_t rawFrom = RawOffsetFrom(offset);
  // rawLength is 0 when the range holds only made-up header bytes.
  const std::int64_t rawLength = RawOffsetFrom(end) - rawFrom;
  std::int64_t rawGot = 0;
  bool failed = false;
  SystemError rawError;
  if (rawLength > 0) {
    // data_ only grows, so later reads reuse it without allocating.
    if (data_.size() < static_cast<std::size_t>(rawLength))
      data_.resize(static_cast<std::size_t>(rawLength));
    while (rawGot < rawLength) {
      const std::int32_t got =
          raw_->ReadAt(rawFrom + rawGot, data_.data() + rawGot,
                       static_cast<std::int32_t>(rawLength - rawGot), rawError);
      // A failure or end of the raw file stops reading; the error is kept but reported only if
      // nothing at all gets copied.
      if (got < 0) failed = true;
      if (got <= 0) break;
      rawGot += got;
    }
  }

  std::int64_t at = offset;
  while (at < end) {
    std::int64_t count;
    if (at < kHeaderSize) {
      count = std::min<std::int64_t>(end, kHeaderSize) - at;
      std::memcpy(dest + (at - offset), header_ + at, static_cast<std::size_t>(count));
    } else {
      const std::int64_t sector = (at - kHeaderSize) / kRecordSize;
      const std::int64_t within = (at - kHeaderSize) % kRecordSize;
      if (within < kSectorHeaderSize) {
        std::uint8_t header[kSectorHeaderSize];
        SectorHeader(static_cast<std::int32_t>(sector), header);
        count = std::min<std::int64_t>(end - at, kSectorHeaderSize - within);
        std::memcpy(dest + (at - offset), header + within, static_cast<std::size_t>(count));
      } else {
        // Data ends the read where the raw bytes ran out.
        const std::int64_t raw = sector * kRaw2DSectorSize + within - kSectorHeaderSize;
        // Bounded by the request, by this record's end, and by the raw bytes actually got; zero or
        // less means the data ran out here.
        count = std::min({end - at, kRecordSize - within, rawFrom + rawGot - raw});
        if (count <= 0) break;
        std::memcpy(dest + (at - offset), data_.data() + (raw - rawFrom),
                    static_cast<std::size_t>(count));
      }
    }
    at += count;
  }
  // A partial read returns its count and drops the raw error.
  if (at == offset && failed) {
    error = std::move(rawError);
    return kReadError;
  }
  return static_cast<std::int32_t>(at - offset);
}

}  // namespace d88
