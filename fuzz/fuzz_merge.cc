// Merges three dumps made from each input (the input as a D88 file; the
// same with every sixteenth byte from a place the input chooses turned
// over, which breaks statuses, counts and data; the input cut short where it
// chooses) and checks that the merged file reads back as sound D88 images,
// and that every sector it holds soundly one of its dumps held soundly, with
// the same bytes: no sector that was not read soundly comes out sound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "combine/combine.h"
#include "combine/merge.h"
#include "d88reader/d88_reader.h"
#include "d88reader/d88_writer.h"
#include "d88reader/file_format.h"
#include "d88reader/memory_file.h"
#include "d88reader/track_records.h"
#include "fuzz/fuzz_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A sector's place on a track: track, ID, which record of that ID.
using Place = std::tuple<std::int32_t, std::uint32_t, std::int32_t>;
// A sound version: deleted or not, and the sector's bytes.
using Version = std::tuple<bool, Bytes>;

// The sectors' bytes as the merge compares them.
Bytes SectorBytes(const d88::TrackRecord& record, const Bytes& data) {
  const std::size_t size = static_cast<std::size_t>(d88::kSectorSizeBase) << record.n;
  return Bytes(data.begin(),
               data.begin() + static_cast<std::ptrdiff_t>(std::min(size, data.size())));
}

// Every record of every present track of the selected disk, with its data,
// by place.
template <typename Visit>
void EachRecord(d88::D88Reader& reader, Visit visit) {
  for (std::int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (!reader.HasTrack(track)) continue;
    std::map<std::uint32_t, std::int32_t> seen;
    d88::TrackRecordWalk walk(reader, track);
    for (d88::TrackRecord record; walk.Next(record);) {
      Bytes data(static_cast<std::size_t>(record.held));
      if (record.held > 0) {
        data.resize(static_cast<std::size_t>(
            reader.ReadRecordData(record, data.data(), record.held).bytes));
      }
      visit(Place{track, record.Id(), seen[record.Id()]++}, record, data);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, data + size);
  const std::size_t from = size > 0 ? data[size - 1] % 64 : 0;
  Bytes flipped = input;
  for (std::size_t i = from; i < flipped.size(); i += 16) flipped[i] ^= 0xFF;
  const std::size_t cut = size > 1 ? (size_t{data[size - 2]} * size) / 256 : 0;
  const std::vector<Bytes> files = {
      input, flipped, Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(cut))};

  std::vector<std::unique_ptr<d88::D88Reader>> readers;
  std::vector<d88::D88Reader*> dumps;
  for (const Bytes& file : files) {
    readers.push_back(std::make_unique<d88::D88Reader>());
    fuzz::Check(readers.back()->Open(std::make_unique<d88::MemoryFile>(file)),
                "a dump in memory opens");
    dumps.push_back(readers.back().get());
  }
  const combine::Grouping grouping = combine::GroupImages(dumps);
  d88::MemoryOutput output;
  d88::D88Writer writer(output);
  std::vector<combine::DiskMerge> merges;
  for (const combine::DiskGroup& group : grouping.disks) {
    merges.push_back(combine::MergeDisk(dumps, group, writer));
    // What D88 cannot hold is refused, and the merge stops; it never fails
    // to write into memory.
    fuzz::Check(merges.back().writeError.code != d88::WriteError::Code::kWriteFailed,
                "a merge writes into memory");
  }
  fuzz::Check(!writer.Finish(), "the merged file is finished");
  const Bytes merged = output.Bytes();

  d88::D88Reader back;
  fuzz::Check(back.Open(std::make_unique<d88::MemoryFile>(merged)), "the merged file opens");
  fuzz::Check(!back.GetFormatProblem() || merged.empty(), "the merged file is a D88 file");
  std::size_t written = 0;
  for (const combine::DiskMerge& merge : merges) written += merge.writeError ? 0 : 1;
  fuzz::Check(back.GetDiskCount() >= static_cast<std::int32_t>(written),
              "every disk written reads back");

  for (std::size_t g = 0; g < grouping.disks.size() && g < merges.size(); ++g) {
    if (merges[g].writeError) break;
    // The sound versions of every place, in the images merged.
    std::map<Place, std::set<Version>> sound;
    for (const combine::ImageRef& image : grouping.disks[g].images) {
      d88::D88Reader& reader = *dumps[static_cast<std::size_t>(image.dump)];
      if (!reader.SelectDisk(image.image)) continue;
      EachRecord(
          reader, [&](const Place& place, const d88::TrackRecord& record, const Bytes& bytes) {
            if (combine::IsSound(record)) {
              sound[place].insert(Version{combine::IsDeleted(record), SectorBytes(record, bytes)});
            }
          });
    }
    fuzz::Check(back.SelectDisk(static_cast<std::int32_t>(g)).done, "a merged disk selects");
    std::int32_t unsound = 0;
    EachRecord(back, [&](const Place& place, const d88::TrackRecord& record, const Bytes& bytes) {
      if (!combine::IsSound(record)) {
        ++unsound;
        return;
      }
      const auto versions = sound.find(place);
      fuzz::Check(
          versions != sound.end() && versions->second.contains(Version{combine::IsDeleted(record),
                                                                       SectorBytes(record, bytes)}),
          "a sector sound in the merge was sound in a dump, with its bytes");
    });
    fuzz::Check(unsound == static_cast<std::int32_t>(merges[g].unsound.size()),
                "the merge names every sector it leaves unsound");
  }
  return 0;
}
