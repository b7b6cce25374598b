// Fuzz target for ImageDisk files read through d88::D88Reader.
//
// The input is an ImageDisk file's track records, after a header line and
// comment of the target's own; an input that starts with the ImageDisk
// signature is the whole file. The reader must take it for an ImageDisk
// file and show what a plain reading of the format here finds, however
// malformed: the same problem at the same place, the same tracks, records,
// statuses and data, the same media and disk size; read as a file and as a
// stream whose reads come back short alike. Everything stays within bounds:
// the sanitizers watch every read, and the data compared is bounded.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "d88reader/d88_format.h"
#include "d88reader/d88_reader.h"
#include "d88reader/file_format.h"
#include "d88reader/track_records.h"
#include "fuzz/fuzz_support.h"
#include "support/faulty_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Code = d88::ImageDiskProblem::Code;

// The header line and comment put before any input without the signature; sizeof − 1 leaves out
// the terminating NUL.
constexpr char kComment[] = "IMD 1.18: fuzz\r\n\x1A";
// Sector data compared for each input, at most.
constexpr std::int64_t kComparedBytes = 4 << 20;

// A sector as the format says it is shown.
struct Sector {
  // The C, H, R and N that the reader should report. N comes from the size code, or from the size
  // when the track has a size table.
  std::uint8_t id[4];
  // 0xF0 for record type 0, 0xB0 for types 5 to 8, 0x10 for the other deleted types 3 and 4, and
  // 0x00 otherwise.
  std::uint8_t status;
  std::uint8_t deletedMark;
  // Modes 0 to 2 are FM.
  bool fm;
  std::int32_t size;                 // data bytes shown: 0 for no data
  std::optional<std::uint8_t> fill;  // a compressed sector's byte
  std::size_t data = 0;              // else where its bytes are in the file
};

struct Track {
  // Compare uses mode and cylinder to work out the media type it expects.
  std::int32_t mode = 0;
  std::int32_t cylinder = 0;
  std::vector<Sector> sectors;
};

// What a plain reading of the format finds.
struct Reading {
  // Indexed by 2 * cylinder + head; an empty slot means no record claimed that track.
  std::array<std::optional<Track>, d88::kTrackCount> tracks;
  d88::ImageDiskProblem problem;
};

// Keeps only the problem at the lowest record offset. A later problem, or another one at the same
// offset, is ignored: kRepeatedTrack noted at offset 10 stays when a cut is then found in that
// same record.
void Note(d88::ImageDiskProblem& kept, Code code, std::int64_t offset, std::int64_t at,
          std::int32_t value, std::int32_t cylinder, std::int32_t head) {
  if (kept && kept.offset <= offset) return;
  kept = {code, offset, at, value, cylinder, head};
}

// Walks the track records from `from`, the byte after the comment's end, and stops at the first
// problem that ends the walk.
Reading Read(const Bytes& file, std::size_t from) {
  Reading reading;
  d88::ImageDiskProblem& problem = reading.problem;
  std::size_t at = from;
  // Reaching kImageDiskMostTrackRecords ends the walk without noting any problem.
  for (int walked = 0; walked < d88::kImageDiskMostTrackRecords && at < file.size(); ++walked) {
    const std::int64_t offset = static_cast<std::int64_t>(at);
    // Notes kCutShort at the record's offset, with `part` the place where the bytes ran out.
    const auto cut = [&](std::size_t part, std::int32_t cylinder, std::int32_t head) {
      Note(problem, Code::kCutShort, offset, static_cast<std::int64_t>(part), 0, cylinder, head);
    };
    // Fewer than the 5 header bytes remain, so cylinder and head are reported as 0.
    if (file.size() - at < 5) {
      cut(at, 0, 0);
      break;
    }
    const std::int32_t mode = file[at];
    const std::int32_t cylinder = file[at + 1];
    const std::int32_t headByte = file[at + 2];
    // Only the low bit is the head; bits 7 and 6 of the byte say whether a cylinder map and a head
    // map follow.
    const std::int32_t head = headByte & 1;
    const std::size_t count = file[at + 3];
    const std::int32_t sizeCode = file[at + 4];
    // Modes go from 0 to 5; the bad value is reported at the record's first byte.
    if (mode > 5) {
      Note(problem, Code::kBadMode, offset, offset, mode, cylinder, head);
      break;
    }
    // Size codes go from 0 to 6, or 0xFF for a table of per-sector sizes; the problem points at
    // the code's own byte, offset + 4.
    if (sizeCode > 6 && sizeCode != 0xFF) {
      Note(problem, Code::kBadSizeCode, offset, offset + 4, sizeCode, cylinder, head);
      break;
    }
    at += 5;
    const std::size_t numbers = at;
    bool whole = true;
    // The maps and the table, in turn.
    std::size_t part = numbers;
    // Checks the number map, the cylinder map, the head map and the 2-byte size table in turn, up
    // to the first that runs past the file. With count 9, head byte 0x81 and size code 0xFF the
    // lengths are 9, 9, 0 and 18.
    for (const std::size_t length :
         {count, (headByte & 0x80) ? count : 0, (headByte & 0x40) ? count : 0,
          sizeCode == 0xFF ? 2 * count : std::size_t{0}}) {
      if (file.size() - part < length) {
        cut(part, cylinder, head);
        whole = false;
        break;
      }
      part += length;
    }
    if (!whole) break;
    // These starts are used only after the check above, so every map read below lies within the
    // file.
    const std::size_t cylinders = numbers + count;
    const std::size_t heads = cylinders + ((headByte & 0x80) ? count : 0);
    const std::size_t sizes = heads + ((headByte & 0x40) ? count : 0);
    at = part;

    // A track already stored, or an index at or past kTrackCount, is still walked so that later
    // problems are found, but it is not stored (see below).
    const std::int32_t index = 2 * cylinder + head;
    const bool shown = index < d88::kTrackCount && !reading.tracks[static_cast<std::size_t>(index)];
    if (!shown) {
      Note(problem, index < d88::kTrackCount ? Code::kRepeatedTrack : Code::kTrackPastTable, offset,
           0, 0, cylinder, head);
    }
    Track track;
    track.mode = mode;
    track.cylinder = cylinder;
    // A record is pushed only once its data is wholly read, so a cut track keeps the sectors
    // before the cut and is still stored when it is shown.
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t record = at;
      if (at >= file.size()) {
        cut(record, cylinder, head);
        whole = false;
        break;
      }
      const std::int32_t type = file[at++];
      if (type > 8) {
        Note(problem, Code::kBadRecordType, offset, static_cast<std::int64_t>(record), type,
             cylinder, head);
        whole = false;
        break;
      }
      // The size table is little-endian; otherwise 128 << sizeCode, so code 2 gives 512.
      const std::int32_t size =
          sizeCode == 0xFF ? file[sizes + 2 * i] | (file[sizes + 2 * i + 1] << 8) : 128 << sizeCode;
      Sector sector;
      sector.id[0] = (headByte & 0x80) ? file[cylinders + i] : static_cast<std::uint8_t>(cylinder);
      sector.id[1] = (headByte & 0x40) ? file[heads + i] : static_cast<std::uint8_t>(head);
      sector.id[2] = file[numbers + i];
      std::uint8_t n = static_cast<std::uint8_t>(sizeCode);
      if (sizeCode == 0xFF) {
        // The smallest n with 128 << n at least the size: 300 gives 2, and 0 gives 0.
        for (n = 0; (128 << n) < size;) ++n;
      }
      sector.id[3] = n;
      sector.fm = mode < 3;
      // Types 3, 4, 7 and 8 carry the deleted mark; nonzero even types are compressed into one
      // fill byte, and odd types hold the full data.
      const bool deleted = type == 3 || type == 4 || type == 7 || type == 8;
      sector.deletedMark = deleted ? 0x10 : 0;
      sector.status = type >= 5 ? 0xB0 : type == 0 ? 0xF0 : deleted ? 0x10 : 0x00;
      // Type 0 holds no data, so the reader should show a size of 0.
      sector.size = type == 0 ? 0 : size;
      if (type != 0 && type % 2 == 0) {
        if (at >= file.size()) {
          cut(record, cylinder, head);
          whole = false;
          break;
        }
        sector.fill = file[at++];
      } else if (type != 0) {
        // Full data needs `size` bytes; a shortfall cuts at the sector record's start.
        if (file.size() - at < static_cast<std::size_t>(size)) {
          cut(record, cylinder, head);
          whole = false;
          break;
        }
        sector.data = at;
        at += static_cast<std::size_t>(size);
      }
      track.sectors.push_back(sector);
    }
    if (shown) reading.tracks[static_cast<std::size_t>(index)] = std::move(track);
    if (!whole) break;
  }
  return reading;
}

// The reader shows what the plain reading finds.
void Compare(d88::D88Reader& reader, const Reading& reading, const Bytes& file) {
  const d88::ImageDiskProblem& problem = reader.GetImageDiskProblem();
  const d88::ImageDiskProblem& wanted = reading.problem;
  fuzz::Check(reader.GetFileFormat() == d88::FileFormat::kImageDisk && !reader.GetFormatProblem(),
              "an ImageDisk file is read as one");
  // Every field must match, including where the problem lies and the value at fault.
  fuzz::Check(problem.code == wanted.code && problem.offset == wanted.offset &&
                  problem.at == wanted.at && problem.value == wanted.value &&
                  problem.cylinder == wanted.cylinder && problem.head == wanted.head,
              "the problem is the format's, where it is");
  // SelectDisk(0) must also succeed for the checks below.
  fuzz::Check(reader.GetDiskCount() == 1 && reader.SelectDisk(0), "an ImageDisk file is one disk");

  // The expected disk size is the header plus each sector's header and shown data.
  std::int64_t size = d88::kHeaderSize;
  bool fastest = false;
  std::int32_t cylinders = 0;
  std::int64_t compared = 0;
  Bytes data;
  for (std::int32_t index = 0; index < d88::kTrackCount; ++index) {
    const std::optional<Track>& track = reading.tracks[static_cast<std::size_t>(index)];
    // A track that holds no sector counts as absent.
    const bool shown = track && !track->sectors.empty();
    fuzz::Check(reader.HasTrack(index) == shown, "the tracks shown are the format's");
    if (!shown) continue;
    // Any shown track in mode 0 or 3 makes the disk 2HD; otherwise cylinders past 42 make it 2DD,
    // or else 2D.
    fastest = fastest || track->mode % 3 == 0;
    cylinders = std::max(cylinders, track->cylinder + 1);
    d88::TrackRecordWalk walk(reader, index);
    for (const Sector& sector : track->sectors) {
      d88::TrackRecord record;
      fuzz::Check(walk.Next(record), "every sector of a track is shown");
      fuzz::Check(record.c == sector.id[0] && record.h == sector.id[1] &&
                      record.r == sector.id[2] && record.n == sector.id[3],
                  "a sector's ID is the format's");
      fuzz::Check(record.status == sector.status && record.deletedMark == sector.deletedMark &&
                      record.IsFm() == sector.fm,
                  "a sector's status, mark and density are its record's");
      // held must equal the data size too, so no sector is shown as partly held.
      fuzz::Check(record.sectorCount == static_cast<std::int32_t>(track->sectors.size()) &&
                      record.dataSize == sector.size && record.held == sector.size,
                  "a sector's count and data are the track's");
      size += d88::kSectorHeaderSize + sector.size;
    }
    d88::TrackRecord past;
    // The walk must end right after the track's last sector.
    fuzz::Check(!walk.Next(past), "a track shows its sectors and no more");

    // Data, by ID: the first sector of the ID on the track.
    for (std::size_t i = 0; i < track->sectors.size() && compared < kComparedBytes; ++i) {
      const Sector& sector = track->sectors[i];
      const auto first = std::find_if(
          track->sectors.begin(), track->sectors.end(),
          [&sector](const Sector& other) { return std::memcmp(other.id, sector.id, 4) == 0; });
      // Later sectors with the same ID are skipped.
      if (first != track->sectors.begin() + static_cast<std::ptrdiff_t>(i)) continue;
      // One byte more than the sector, filled with 0xA5, so any byte written past the sector's
      // size shows at data[size].
      data.assign(static_cast<std::size_t>(sector.size) + 1, 0xA5);
      const d88::ReadResult read =
          reader.ReadSector(index, sector.id[0], sector.id[1], sector.id[2], sector.id[3],
                            data.data(), sector.size + 1);
      fuzz::Check(!read.error, "a file in memory meets no read error");
      const std::int32_t got = read.bytes;
      fuzz::Check(got == sector.size && data[static_cast<std::size_t>(got)] == 0xA5,
                  "a sector gives its data and no more");
      // A compressed sector must repeat its fill byte; any other sector must match the file's
      // bytes at its data offset.
      const bool same =
          sector.fill ? std::all_of(data.begin(), data.begin() + got,
                                    [&sector](std::uint8_t byte) { return byte == *sector.fill; })
                      : std::equal(data.begin(), data.begin() + got,
                                   file.begin() + static_cast<std::ptrdiff_t>(sector.data));
      fuzz::Check(same, "a sector's data are its record's, a compressed one's byte repeated");
      // The cap is checked before each sector, so the last sector read may pass it.
      compared += got;
    }
  }
  fuzz::Check(reader.GetDiskSize() == size, "the disk size is the records'");
  const std::int32_t media = fastest          ? d88::kMedia2HD
                             : cylinders > 42 ? d88::kMedia2DD
                                              : d88::kMedia2D;
  fuzz::Check(reader.GetMediaType() == media, "the media come from the rate and cylinders");
  fuzz::Check(reader.GetWriteProtect() == 0 && reader.GetDiskName()[0] == '\0',
              "no write protection, no name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes file;
  // The signature check covers only its first 4 bytes; any shorter input is always prefixed.
  const bool whole = size >= 4 && std::memcmp(data, d88::kImageDiskSignature, 4) == 0;
  if (!whole) file.assign(kComment, kComment + sizeof kComment - 1);
  file.insert(file.end(), data, data + size);
  // The search for the comment's end starts after the signature.
  const auto end =
      std::find(file.begin() + d88::kImageDiskSignatureSize, file.end(), d88::kImageDiskCommentEnd);
  // A file whose comment does not end is no ImageDisk file: fuzz_reader's.
  if (end == file.end() || end - file.begin() >= d88::kImageDiskCommentLimit) return 0;
  // Track records start at the byte after the comment's end.
  const Reading reading = Read(file, static_cast<std::size_t>(end - file.begin()) + 1);
  // Past 2 GiB of a D88 file: more than 64 KB of input can describe.
  fuzz::Check(reading.problem.code != Code::kPastOffsetRange, "64 KB describe less than 2 GiB");

  d88::D88Reader reader;
  // A file without faults must open and meet no read error.
  fuzz::Check(reader.Open(std::make_unique<d88test::FaultyFile>(file, d88test::Faults{})),
              "Open succeeds on a file in memory");
  Compare(reader, reading, file);

  // As a stream: its size unknown, its reads short.
  d88test::Faults stream;
  stream.knownSize = false;
  // Reads of 1 to 13 bytes, chosen from the input size, so different inputs split reads
  // differently.
  stream.longestRead = 1 + static_cast<std::int32_t>(size % 13);
  d88test::ReportedErrors errors;
  // Collects the errors the reader reports; with short reads alone it must stay empty.
  d88::D88Reader streamReader(&errors);
  fuzz::Check(streamReader.Open(std::make_unique<d88test::FaultyFile>(file, stream)),
              "Open succeeds on a stream in memory");
  Compare(streamReader, reading, file);
  fuzz::Check(errors.errors.empty(), "short reads are no read errors");
  return 0;
}
