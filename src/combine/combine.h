// Dumps of the two-disk set made into sound disks: which images of the
// dumps are which disk, and each disk's images merged sector by sector
// (merge.h) into one image of a D88 file, with what the merge found.
//
// Images are grouped by the disk they are: Disk A and Disk B by their marks.
// Where every dump holds exactly one image, those images are dumps of one
// disk whatever they are, so that a dump whose boot sector was not read
// soundly still counts: the disk its marked images say, or no disk of the
// set; where their marks say both disks, the unmarked ones are passed over.
// Any other image that is neither disk is passed over, and said.

#ifndef D88_COMBINE_COMBINE_H_
#define D88_COMBINE_COMBINE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "d88reader/d88_reader.h"
#include "d88reader/d88_writer.h"

namespace combine {

// Keeps the first read error a dump's reader meets, whichever call meets
// it: what of a dump could not be read counts as missing from it, and its
// owner is told once.
class FirstReadError : public d88::D88Reader::Reporter {
 public:
  void Report(const d88::ReadError& error) override {
    if (!first) first = error;
  }
  std::optional<d88::ReadError> first;
};

// An image of a dump: the dump (from 0, in the order given) and the
// image's index in its file.
struct ImageRef {
  std::int32_t dump = 0;
  std::int32_t image = 0;
};

// The images that are dumps of one disk, in the order their dumps were
// given, and the disk they are (nullptr: a disk that is not of the set).
struct DiskGroup {
  const catalogue::DiskKind* disk = nullptr;
  std::vector<ImageRef> images;
};

struct Grouping {
  // Disk A first, then Disk B, then another disk.
  std::vector<DiskGroup> disks;
  // Images that are no disk of the set among others that are, or whose
  // header could not be read.
  std::vector<ImageRef> passedOver;
  // The first read error met while the images were told apart.
  std::optional<d88::ReadError> readError;
};

// Tells the images of `dumps`, open readers in the order given, apart.
Grouping GroupImages(std::span<d88::D88Reader* const> dumps);

// A sector of the merged disk, by its place: its track index, ID, and which
// record of that ID on the track (0: the first).
struct SectorPlace {
  std::int32_t track = 0;
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 0;
  std::uint8_t n = 0;
  std::int32_t occurrence = 0;
};

// Sound copies of a sector that differ: the images holding each version
// (indexes into DiskGroup::images), the one that went out first.
struct Conflict {
  SectorPlace place;
  std::vector<std::vector<std::int32_t>> sides;
};

// A sector no image holds soundly, which goes out unsound.
struct UnsoundSector {
  SectorPlace place;
  std::uint8_t status = 0;  // the status it goes out with
  // The files of the disk's table whose runs read it.
  std::vector<std::string_view> files;
};

// What the merge of one disk found.
struct DiskMerge {
  const catalogue::DiskKind* disk = nullptr;
  std::vector<ImageRef> images;
  // For each image, the sectors whose bytes went out from it.
  std::vector<std::int32_t> sectorsGiven;
  std::int32_t sectors = 0;  // the sectors of the merged disk
  std::vector<Conflict> conflicts;
  std::vector<UnsoundSector> unsound;
  // The tracks that hold an unsound sector, as cylinder and head: those to
  // read again.
  std::vector<std::pair<std::int32_t, std::int32_t>> reread;
  // The first read error met in the images: what lies past it in its image
  // was not read, and counts as missing from it.
  std::optional<d88::ReadError> readError;
  // What the writer refused or failed at; kNone when the image was written.
  d88::WriteError writeError;
};

// Merges the images of `group` from `dumps` (as GroupImages told them) into
// one image written to `writer`: the first image's name, media and write
// protection (on or off: a byte that says neither is taken for on), every
// track any of them holds. Reads a track of every image
// at a time: memory is bounded by a track of each dump.
DiskMerge MergeDisk(std::span<d88::D88Reader* const> dumps, const DiskGroup& group,
                    d88::D88Writer& writer);

}  // namespace combine

#endif  // D88_COMBINE_COMBINE_H_
