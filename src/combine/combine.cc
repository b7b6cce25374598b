/*
 * Sorts the images of several open D88 readers into disks of the set by the mark their boot sector
 * gives, then merges each disk's images into one written image. GroupImages selects every image in
 * turn, reads its boot sector and builds one group per disk kind, passing over images it cannot
 * place. MergeDisk walks every track index, gathers each image's copies of that track through
 * ReadTrack, hands them to MergeTrack and writes the result between the writer's BeginImage and
 * EndImage. Read errors are kept only as the first one met.
 */
#include "combine/combine.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "catalogue/cut_run.h"
#include "combine/merge.h"
#include "d88reader/track_records.h"

namespace combine {
namespace {

// Keeps the first read error met.
void Note(std::optional<d88::ReadError>& first, const std::optional<d88::ReadError>& met) {
  if (met && !first) first = met;
}

// Which images of `group` a dump's reader serves: one that serves several
// selects each before reading it.
class Selection {
 public:
  // Every entry starts at -1, so the first Select on each dump calls SelectDisk, even if
  // GroupImages left the reader on that image.
  Selection(std::span<d88::D88Reader* const> dumps) : selected_(dumps.size(), -1) {}

  // Selects `image` in its dump's reader, unless it already is.
  bool Select(std::span<d88::D88Reader* const> dumps, const ImageRef& image,
              std::optional<d88::ReadError>& error) {
    std::int32_t& selected = selected_[static_cast<std::size_t>(image.dump)];
    if (selected == image.image) return true;
    d88::ReadOutcome outcome = dumps[static_cast<std::size_t>(image.dump)]->SelectDisk(image.image);
    Note(error, outcome.error);
    // A failed select resets the entry to -1, so the next Select on this dump tries again.
    selected = outcome ? image.image : -1;
    return outcome.done;
  }

 private:
  std::vector<std::int32_t> selected_;
};

// The files of `disk`'s table whose runs read the sector at `place`: the
// first record of its ID, as a read finds it.
std::vector<std::string_view> FilesOf(const catalogue::DiskKind* disk, const SectorPlace& place) {
  std::vector<std::string_view> files;
  // A read by ID finds only the first record of that ID, so a repeated record (occurrence above 0)
  // belongs to no file; a disk outside the set has no table.
  if (disk == nullptr || place.occurrence != 0) return files;
  for (const catalogue::CutEntry& entry : disk->table) {
    for (std::int32_t index = 0; index < catalogue::RunSectorCount(entry); ++index) {
      const d88::RunSector at = catalogue::RunSectorOf(entry, index);
      if (at.track == place.track && at.c == place.c && at.h == place.h && at.r == place.r &&
          at.n == place.n) {
        files.push_back(entry.name);
        // One matching sector is enough: each file is listed once, and files come out in table
        // order.
        break;
      }
    }
  }
  return files;
}

// The copies of `track` that `image`'s dump holds, read into `copies` with
// the number `k` of the image in its group.
void ReadTrack(d88::D88Reader& reader, std::int32_t track, std::int32_t k,
               std::vector<Copy>& copies, std::optional<d88::ReadError>& error) {
  d88::TrackRecordWalk walk(reader, track);
  for (d88::TrackRecord record; walk.Next(record);) {
    Copy copy;
    copy.dump = k;
    copy.record = record;
    // Example: a record holding 256 bytes whose read stops after 100 keeps 100 bytes and held 100,
    // short of a whole sector, so IsSound counts it unsound.
    copy.data.resize(static_cast<std::size_t>(record.held));
    if (record.held > 0) {
      d88::ReadResult read = reader.ReadRecordData(record, copy.data.data(), record.held);
      Note(error, read.error);
      copy.data.resize(static_cast<std::size_t>(read.bytes));
      // What a read error kept from the file is not held.
      copy.record.held = read.bytes;
    }
    copies.push_back(std::move(copy));
  }
  // The walk's own error is noted after the loop; the records it gave before failing are kept as
  // copies.
  Note(error, walk.Error());
}

}  // namespace

Grouping GroupImages(std::span<d88::D88Reader* const> dumps) {
  Grouping grouping;
  struct Told {
    ImageRef image;
    const catalogue::DiskKind* disk;
  };
  std::vector<Told> told;
  // Starts true only with at least one dump; a dump whose disk count is not 1, or any image that
  // fails to select, clears it.
  bool oneEach = !dumps.empty();
  std::array<std::uint8_t, catalogue::kSectorBytes> boot{};
  for (std::size_t d = 0; d < dumps.size(); ++d) {
    d88::D88Reader& reader = *dumps[d];
    if (reader.GetDiskCount() != 1) oneEach = false;
    for (std::int32_t i = 0; i < reader.GetDiskCount(); ++i) {
      const ImageRef image{static_cast<std::int32_t>(d), i};
      d88::ReadOutcome selected = reader.SelectDisk(i);
      Note(grouping.readError, selected.error);
      if (!selected) {
        grouping.passedOver.push_back(image);
        oneEach = false;
        continue;
      }
      const catalogue::BootSector read = catalogue::ReadBootSector(reader, boot);
      Note(grouping.readError, read.error);
      // An image whose boot sector read fails counts as unmarked, even if a kind was returned.
      told.push_back({image, read.error ? nullptr : read.disk});
    }
  }
  std::set<const catalogue::DiskKind*> marked;
  for (const Told& t : told) {
    if (t.disk != nullptr) marked.insert(t.disk);
  }
  // One image a dump, and no two disks among them: dumps of one disk.
  const bool oneDisk = oneEach && marked.size() <= 1;
  for (const catalogue::DiskKind& kind : catalogue::kDiskKinds) {
    DiskGroup group{&kind, {}};
    for (const Told& t : told) {
      // Example: dumps {A, unmarked A, A} give oneDisk with marked {A}, so the unmarked image
      // joins Disk A; dumps {A, B, unmarked} mark two kinds, so it is passed over below. Groups
      // follow kDiskKinds order and images keep dump order.
      if (t.disk == &kind || (oneDisk && t.disk == nullptr && marked.contains(&kind))) {
        group.images.push_back(t.image);
      }
    }
    if (!group.images.empty()) grouping.disks.push_back(std::move(group));
  }
  // With oneDisk and no marks, every read image forms one group with a null disk, and none is
  // passed over.
  if (oneDisk && marked.empty()) {
    DiskGroup other;
    for (const Told& t : told) other.images.push_back(t.image);
    if (!other.images.empty()) grouping.disks.push_back(std::move(other));
    return grouping;
  }
  for (const Told& t : told) {
    if (t.disk == nullptr && !oneDisk) grouping.passedOver.push_back(t.image);
  }
  // Passed-over images come from two loops, select failures first, so they are sorted by dump then
  // image into one order.
  std::sort(grouping.passedOver.begin(), grouping.passedOver.end(),
            [](const ImageRef& a, const ImageRef& b) {
              return a.dump != b.dump ? a.dump < b.dump : a.image < b.image;
            });
  return grouping;
}

DiskMerge MergeDisk(std::span<d88::D88Reader* const> dumps, const DiskGroup& group,
                    d88::D88Writer& writer) {
  DiskMerge merge;
  merge.disk = group.disk;
  merge.images = group.images;
  // One count per image, so sectorsGiven lines up with images and with Copy::dump, which ReadTrack
  // sets to k.
  merge.sectorsGiven.assign(group.images.size(), 0);
  if (group.images.empty()) return merge;

  Selection selection(dumps);
  const ImageRef& first = group.images.front();
  d88::ImageInfo info;
  // If the first image cannot be selected, a default ImageInfo goes to BeginImage.
  if (selection.Select(dumps, first, merge.readError)) {
    const d88::D88Reader& reader = *dumps[static_cast<std::size_t>(first.dump)];
    info.name = reader.GetDiskName();
    info.writeProtect = static_cast<std::uint8_t>(reader.GetWriteProtect());
    info.mediaType = static_cast<std::uint8_t>(reader.GetMediaType());
  }
  merge.writeError = writer.BeginImage(info);
  if (merge.writeError) return merge;

  // A set keeps each cylinder and head once, in ascending order.
  std::set<std::pair<std::int32_t, std::int32_t>> reread;
  std::vector<std::vector<Copy>> copies(group.images.size());
  std::vector<d88::RecordToWrite> records;
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    for (std::size_t k = 0; k < group.images.size(); ++k) {
      // Cleared before the select, so an image that fails to select or lacks the track adds no
      // copies and MergeTrack fills the track from the others.
      copies[k].clear();
      const ImageRef& image = group.images[k];
      if (!selection.Select(dumps, image, merge.readError)) continue;
      d88::D88Reader& reader = *dumps[static_cast<std::size_t>(image.dump)];
      if (reader.HasTrack(track)) {
        ReadTrack(reader, track, static_cast<std::int32_t>(k), copies[k], merge.readError);
      }
    }
    std::vector<MergedSector> merged = MergeTrack(copies);
    if (merged.empty()) continue;

    records.clear();
    for (MergedSector& sector : merged) {
      // The records point into each sector's data, so merged must stay alive until WriteTrack
      // below, within this iteration.
      sector.record.data = sector.data.data();
      records.push_back(sector.record);
      const SectorPlace place{track,           sector.record.c, sector.record.h,
                              sector.record.r, sector.record.n, sector.occurrence};
      ++merge.sectors;
      // A sector built from a majority has from -1 and credits no image.
      if (sector.from >= 0) ++merge.sectorsGiven[static_cast<std::size_t>(sector.from)];
      if (!sector.sides.empty()) merge.conflicts.push_back({place, sector.sides});
      if (!sector.sound) {
        merge.unsound.push_back({place, sector.record.status, FilesOf(group.disk, place)});
        // Example: track 23 goes to cylinder 11, head 1, as the tests expect.
        reread.insert({catalogue::CylinderOf(track), catalogue::HeadOf(track)});
      }
    }
    merge.writeError = writer.WriteTrack(track, records);
    // A write error returns at once, without EndImage.
    if (merge.writeError) return merge;
  }
  merge.reread.assign(reread.begin(), reread.end());
  merge.writeError = writer.EndImage();
  return merge;
}

}  // namespace combine
