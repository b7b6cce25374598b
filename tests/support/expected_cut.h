// What d88cut should print and write, spelled out from the disk set's
// description rather than taken from the tool's tables, so that a wrong
// entry, mark or message in the tool shows up as a difference.

#ifndef D88_SUPPORT_EXPECTED_CUT_H_
#define D88_SUPPORT_EXPECTED_CUT_H_

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/image_builder.h"

namespace expected {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

// "83 74 2E" -> the bytes 0x83 0x74 0x2E.
inline std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= hex.size()) throw std::invalid_argument("odd hex string");
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

inline const std::string kOpenFailedLine = FromHex(
    "83 74 83 40 83 43 83 8B 82 F0 83 49 81 5B 83 76 83 93 82 C5 82 AB 82 DC 82 B9 82 F1 2E 0A");
inline const std::string kDiskALine =
    FromHex("44 69 73 6B 20 41 20 82 F0 94 46 8E AF 82 B5 82 DC 82 B5 82 BD 2E 0A");
inline const std::string kDiskBLine =
    FromHex("44 69 73 6B 20 42 20 82 F0 94 46 8E AF 82 B5 82 DC 82 B5 82 BD 2E 0A");

// Boot sector marks: position and text.
inline constexpr int kMarkAPosition = 2;
inline constexpr std::string_view kMarkA = "A DISK";
inline constexpr int kMarkBPosition = 233;
inline constexpr std::string_view kMarkB = "1986/11B DISK for QUELM";

inline constexpr int kSector = 256;
// Tracks 0..48 hold every sector either disk's files need.
inline constexpr int kTracks = 50;

// Sectors first..last of one track index, 256 bytes each.
struct Stretch {
  int track;
  int first;
  int last;
};

struct File {
  std::string name;
  std::vector<Stretch> stretches;
};

inline const std::vector<File> kDiskAFiles = {
    {"DRIVER", {{0, 6, 16}, {1, 1, 1}}},
    {"MAIN", {{23, 1, 16}, {24, 1, 12}}},
    {"OP", {{14, 3, 9}}},
    {"ED", {{19, 1, 16}, {20, 1, 13}}},
};
inline const std::vector<File> kDiskBFiles = {
    {"PLANET", {{45, 14, 16}, {46, 1, 5}}},
    {"DEMO2", {{48, 6, 7}}},
};

// The bytes of `file` on a disk whose sectors hold d88test::SectorPattern.
inline Bytes Contents(const File& file) {
  Bytes bytes;
  for (const Stretch& stretch : file.stretches) {
    for (int r = stretch.first; r <= stretch.last; ++r) {
      const Bytes sector = d88test::SectorPattern(stretch.track, r, kSector);
      bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
  }
  return bytes;
}

inline const File& FileNamed(const std::string& name) {
  for (const auto* files : {&kDiskAFiles, &kDiskBFiles}) {
    for (const File& file : *files) {
      if (file.name == name) return file;
    }
  }
  throw std::invalid_argument("no file " + name);
}

inline Bytes Contents(const std::string& name) { return Contents(FileNamed(name)); }

inline std::string CuttingLine(const std::string& name) { return "cutting ... " + name + "\n"; }

// d88cut's lines on standard error about the file `path`, into a pipe or a
// file: after the open-failure line, the system's reason; when no image was
// recognised, where to look.
inline std::string OpenFailedLines(const std::string& path, const std::string& reason) {
  return kOpenFailedLine + "d88cut: " + path + ": " + reason + "\n";
}
inline std::string NoImageLine(const std::string& path) {
  return "d88cut: " + path + ": no image is Disk A or Disk B (d88info " + path + " shows why)\n";
}
inline std::string NotD88Line(const std::string& path) {
  return "d88cut: " + path + ": not a D88 file (d88info " + path + " shows why)\n";
}

// Standard output for a whole disk: its line, then one line per file.
inline std::string DiskOutput(const std::string& diskLine, const std::vector<File>& files) {
  std::string text = diskLine;
  for (const File& file : files) text += CuttingLine(file.name);
  return text;
}
inline std::string DiskAOutput() { return DiskOutput(kDiskALine, kDiskAFiles); }
inline std::string DiskBOutput() { return DiskOutput(kDiskBLine, kDiskBFiles); }

inline Files AllFiles(const std::vector<File>& files) {
  Files out;
  for (const File& file : files) out[file.name] = Contents(file);
  return out;
}

inline void PutText(Bytes& data, int position, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    data.at(static_cast<std::size_t>(position) + i) = static_cast<std::uint8_t>(text[i]);
  }
}

// A plain disk of kTracks tracks of 16 x 256 bytes of SectorPattern.
inline d88test::Image PlainDisk() { return d88test::StandardImage(kTracks); }

// The record of sector `r` of `track` of `image`.
inline d88test::SectorRecord& Record(d88test::Image& image, int track, int r) {
  for (d88test::SectorRecord& record : image.tracks.at(static_cast<std::size_t>(track))->records) {
    if (record.r == r) return record;
  }
  throw std::invalid_argument("no such sector");
}

inline void RemoveSector(d88test::Image& image, int track, int r) {
  std::erase_if(image.tracks.at(static_cast<std::size_t>(track))->records,
                [r](const d88test::SectorRecord& record) { return record.r == r; });
}

inline d88test::Image DiskA() {
  d88test::Image image = PlainDisk();
  PutText(Record(image, 0, 1).data, kMarkAPosition, kMarkA);
  return image;
}

inline d88test::Image DiskB() {
  d88test::Image image = PlainDisk();
  PutText(Record(image, 0, 1).data, kMarkBPosition, kMarkB);
  return image;
}

// `image` with the tracks of a whole 2D disk, 80: those it lacks plain, so
// that a raw 2D image of the same disk can be made (d88test::BuildRaw2D).
inline d88test::Image Whole2D(d88test::Image image) {
  for (int track = 0; track < 80; ++track) {
    if (!image.tracks.at(static_cast<std::size_t>(track)))
      image.SetTrack(track, d88test::StandardTrack(track));
  }
  return image;
}

// Marks a Disk A image the way a failing drive and odd dumping tools leave
// a dump: one of each kind of damage, each on a track of its own. What
// d88info and d88cut say of it is spelled out in their tests.
//   track 0   R1 (the boot sector) ID CRC error; R9 deleted data (0x10)
//   track 3   R1..8 FM: a track of mixed density
//   track 4   every record FM
//   track 5   a second R3 after R16
//   track 7   R1 claims C2 H1
//   track 9   R4 says the track holds 20 sectors
//   track 11  R2 status 0x40, a drive error without a name
//   track 14  R6 missing: OP stops there
//   track 20  R1 holds 100 bytes: ED stops there
//   track 23  R5 data CRC error: MAIN is whole, but not sound
//   track 24  R2 no data mark: later in MAIN than track 23's
inline void Damage(d88test::Image& image) {
  Record(image, 0, 1).status = 0xA0;
  Record(image, 0, 9).deletedMark = 0x10;
  Record(image, 0, 9).status = 0x10;
  for (int r = 1; r <= 8; ++r) Record(image, 3, r).density = 0x40;
  for (d88test::SectorRecord& record : image.tracks.at(4)->records) record.density = 0x40;
  image.tracks.at(5)->records.push_back(Record(image, 5, 3));
  Record(image, 7, 1).c = 2;
  Record(image, 9, 4).count = 20;
  Record(image, 11, 2).status = 0x40;
  RemoveSector(image, 14, 6);
  Record(image, 20, 1).data.resize(100);
  Record(image, 23, 5).status = 0xB0;
  Record(image, 24, 2).status = 0xF0;
}

}  // namespace expected

#endif  // D88_SUPPORT_EXPECTED_CUT_H_
