/*
 * Lays out D88 images byte by byte from an Image description: a header with name, write
 * protection, media type and disk size, a track table, then each present track's records, each a
 * sector header followed by its data. Build takes each table entry from where the track actually
 * lands unless trackEntries forces one, and TrackOffset recomputes that same position without
 * building. SectorPattern and StandardTrack give sector contents that depend only on track and R,
 * so tests can recompute them. BuildRaw2D takes the same Image to a headerless raw 2D file.
 */
#include "support/image_builder.h"

#include <stdexcept>

#include "d88reader/file_format.h"

namespace d88test {
namespace {

// Little-endian, low byte first; the 32-bit writer below uses the same order.
void PutFixed16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value & 0xFF);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

// Going through uint32_t writes a negative value, such as a forced entry or disk size, as its
// two's-complement bytes.
void PutFixed32(std::uint8_t* p, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Counts each record as a fixed header plus the data it holds, not its dataSize, so forcing a
// dataSize never moves later tracks.
std::size_t TrackBytes(const Track& track) {
  std::size_t size = 0;
  for (const SectorRecord& record : track.records) {
    size += static_cast<std::size_t>(d88::kSectorHeaderSize) + record.data.size();
  }
  return size;
}

// An unset count is written as the number of records on this track, duplicates included.
void AppendTrack(const Track& track, std::vector<std::uint8_t>& out) {
  const auto defaultCount = static_cast<std::uint16_t>(track.records.size());
  for (const SectorRecord& record : track.records) {
    const SectorHeader header = EncodeSectorHeader(record, defaultCount);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), record.data.begin(), record.data.end());
  }
}

// With tableEntries below kTrackCount this is shorter than the full header, and the first track
// starts right after the last entry written.
std::size_t HeaderSize(const Image& image) {
  return static_cast<std::size_t>(d88::kTrackTableOffset +
                                  image.tableEntries * d88::kTrackEntrySize);
}

}  // namespace

SectorHeader EncodeSectorHeader(const SectorRecord& record, std::uint16_t defaultCount) {
  SectorHeader header = {};
  header[d88::kIdCOffset] = record.c;
  header[d88::kIdHOffset] = record.h;
  header[d88::kIdROffset] = record.r;
  header[d88::kIdNOffset] = record.n;
  PutFixed16(header.data() + d88::kSectorCountOffset, record.count.value_or(defaultCount));
  header[d88::kDensityOffset] = record.density;
  header[d88::kDeletedMarkOffset] = record.deletedMark;
  header[d88::kStatusOffset] = record.status;
  PutFixed16(header.data() + d88::kDataSizeOffset,
             record.dataSize.value_or(static_cast<std::uint16_t>(record.data.size())));
  return header;
}

// Returns the image so calls chain; at() throws std::out_of_range for an index past kTrackCount.
Image& Image::SetTrack(int index, Track track) {
  tracks.at(static_cast<std::size_t>(index)) = std::move(track);
  return *this;
}

// Must agree with Build: the header size plus the bytes of every present track before `index`, in
// index order. With tracks 0 and 1 each 16 records of 256 bytes, track 1 sits at HeaderSize + 16 *
// (kSectorHeaderSize + 256). Forced trackEntries are not consulted.
std::int32_t Image::TrackOffset(int index) const {
  if (!tracks.at(static_cast<std::size_t>(index))) return 0;
  std::size_t offset = HeaderSize(*this);
  for (int i = 0; i < index; ++i) {
    if (tracks[static_cast<std::size_t>(i)])
      offset += TrackBytes(*tracks[static_cast<std::size_t>(i)]);
  }
  return static_cast<std::int32_t>(offset);
}

std::vector<std::uint8_t> Image::Build() const {
  // Room for a whole header even when the table is shorter: the bytes past
  // it are overwritten by the first track, or cut off.
  std::vector<std::uint8_t> out(d88::kHeaderSize, 0);
  for (std::size_t i = 0; i < name.size() && i < static_cast<std::size_t>(d88::kNameFieldSize);
       ++i) {
    out[d88::kNameOffset + i] = static_cast<std::uint8_t>(name[i]);
  }
  out[d88::kWriteProtectOffset] = writeProtect;
  out[d88::kMediaTypeOffset] = mediaType;
  out.resize(HeaderSize(*this));
  for (int index = 0; index < tableEntries; ++index) {
    const auto slot = static_cast<std::size_t>(index);
    std::int32_t entry = 0;
    // Taken before the track is appended, so it is the offset of the track's first byte; a forced
    // entry replaces what is written, but the track is still laid out at its real place.
    if (tracks[slot]) entry = static_cast<std::int32_t>(out.size());
    if (trackEntries[slot]) entry = *trackEntries[slot];
    if (tracks[slot]) AppendTrack(*tracks[slot], out);
    PutFixed32(out.data() + d88::kTrackTableOffset + index * d88::kTrackEntrySize, entry);
  }
  // The disk size is written last so that its default counts the trailer too; a forced value goes
  // in whatever the real length.
  out.insert(out.end(), trailer.begin(), trailer.end());
  PutFixed32(out.data() + d88::kDiskSizeOffset,
             diskSize.value_or(static_cast<std::int32_t>(out.size())));
  return out;
}

std::vector<std::uint8_t> SectorPattern(int track, int r, int size) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  // Distinct (track, r) pairs with r below 256 start from distinct states; each byte is then bits
  // 16..23 after one multiply-add step, so the same arguments always give the same bytes.
  std::uint32_t state = static_cast<std::uint32_t>(track * 256 + r) * 2654435761u + 1;
  for (std::uint8_t& byte : data) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return data;
}

Track StandardTrack(int track, int sectors, int n) {
  Track out;
  for (int r = 1; r <= sectors; ++r) {
    SectorRecord record;
    record.c = static_cast<std::uint8_t>(track >> 1);
    record.h = static_cast<std::uint8_t>(track & 1);
    record.r = static_cast<std::uint8_t>(r);
    record.n = static_cast<std::uint8_t>(n);
    // Size code n gives kSectorSizeBase << n bytes, 256 for the default n = 1; count and dataSize
    // stay unset so Build derives them.
    record.data = SectorPattern(track, r, d88::kSectorSizeBase << n);
    out.records.push_back(std::move(record));
  }
  return out;
}

Image StandardImage(int tracks, int sectors, int n) {
  Image image;
  // Tracks from `tracks` up to kTrackCount stay absent, so their entries build as 0.
  for (int track = 0; track < tracks; ++track)
    image.SetTrack(track, StandardTrack(track, sectors, n));
  return image;
}

// Each image builds on its own, with its offsets and disk size counted from its own start.
std::vector<std::uint8_t> BuildFile(const std::vector<Image>& images) {
  std::vector<std::uint8_t> out;
  for (const Image& image : images) {
    const std::vector<std::uint8_t> bytes = image.Build();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<std::uint8_t> BuildRaw2D(const Image& image) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(d88::kRaw2DFileSize));
  for (int track = 0; track < d88::kRaw2DTracks; ++track) {
    const std::optional<Track>& records = image.tracks[static_cast<std::size_t>(track)];
    if (!records) throw std::invalid_argument("a track that a raw 2D image cannot leave out");
    // Sectors go out in R order whatever order the records are held in; records with R outside
    // 1..kRaw2DSectors are passed over.
    for (int r = 1; r <= d88::kRaw2DSectors; ++r) {
      const SectorRecord* found = nullptr;
      for (const SectorRecord& record : records->records) {
        if (record.r != r) continue;
        if (found != nullptr) throw std::invalid_argument("a sector twice on the track");
        found = &record;
      }
      if (found == nullptr ||
          found->data.size() != static_cast<std::size_t>(d88::kRaw2DSectorSize)) {
        throw std::invalid_argument("a sector that a raw 2D image cannot hold");
      }
      out.insert(out.end(), found->data.begin(), found->data.end());
    }
  }
  return out;
}

}  // namespace d88test
