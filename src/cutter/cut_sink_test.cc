// d88cut's rendering of one run: which lines a run that delivered all, some
// or none of its bytes gets, and which bytes its file gets, for runs the
// catalogue's tables do not have (a slice past an offset, a run past the end
// of the disk).

#include "cutter/cut_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/cut_run.h"
#include "d88reader/memory_file.h"
#include "support/expected_cut.h"

namespace {

using catalogue::CutEntry;
using expected::Bytes;

// Bytes [from, from + size) of the run that starts at `r` of `track` and
// goes on to the end of the plain disk.
Bytes RunBytes(int track, int r, std::size_t from, std::size_t size) {
  Bytes run;
  for (; track < expected::kTracks; ++track, r = catalogue::kFirstSector) {
    for (; r <= catalogue::kLastSector; ++r) {
      const Bytes sector = d88test::SectorPattern(track, r, expected::kSector);
      run.insert(run.end(), sector.begin(), sector.end());
    }
  }
  return Bytes(run.begin() + static_cast<std::ptrdiff_t>(from),
               run.begin() + static_cast<std::ptrdiff_t>(from + size));
}

struct Rendered {
  std::string out;
  std::string err;
  cutter::MemoryFiles files;
  int status;
};

std::string Contents(std::FILE* stream) {
  std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
  std::rewind(stream);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), stream), text.size());
  std::fclose(stream);
  return text;
}

// The run of `entry` over a plain 50-track disk, as the facts of an image
// of a disk whose table holds it alone, and d88cut's rendering of it.
Rendered Render(const CutEntry& entry) {
  d88::D88Reader reader;
  EXPECT_TRUE(
      reader.Open(std::make_unique<d88::MemoryFile>(d88test::BuildFile({expected::PlainDisk()}))));
  EXPECT_TRUE(reader.SelectDisk(0));
  const CutEntry table[] = {entry};
  const catalogue::DiskKind disk{"Disk X", catalogue::kDiskAMark, "", table};
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(catalogue::RunBytes(entry)));
  facts::ImageFacts image;
  image.selected = true;
  image.boot.disk = &disk;
  image.runs.push_back(
      facts::RunFacts{&table[0], catalogue::CutRun(reader, entry, buffer), buffer});

  Rendered rendered;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  {
    console::TextOutput outText(out);
    console::TextOutput errText(err);
    cutter::CutSink sink("plain.d88", outText, errText, rendered.files);
    facts::FileFacts file;
    file.opened = true;
    sink.BeginFile(file);
    sink.Image(image);
    rendered.status = sink.Status();
    outText.Finish();
    errText.Finish();
  }
  rendered.out = Contents(out);
  rendered.err = Contents(err);
  return rendered;
}

TEST(CutSinkTest, WritesTheBytesPastTheOffsetThatArrived) {
  constexpr std::int32_t kLastTrack = expected::kTracks - 1;
  constexpr std::int32_t kWholeDisk =
      expected::kTracks * catalogue::kLastSector * expected::kSector;
  const struct {
    const char* label;
    CutEntry entry;
    bool written;
    Bytes file;
    std::string err;
  } cases[] = {
      {"slice within a run", {0, 6, 100, 500, "X"}, true, RunBytes(0, 6, 100, 500), ""},
      // The disk ends after two sectors of this run.
      {"slice past the end of the disk",
       {kLastTrack, 15, 300, 500, "X"},
       true,
       RunBytes(kLastTrack, 15, 300, 212),
       "d88cut: X: only 212 of 500 bytes could be read\n"},
      {"nothing past the offset",
       {kLastTrack, 15, 600, 100, "X"},
       true,
       Bytes{},
       "d88cut: X: only 0 of 100 bytes could be read\n"},
      {"the most a run reads",
       {0, 1, 0, catalogue::kSectorBufferSize, "X"},
       true,
       RunBytes(0, 1, 0, kWholeDisk),
       "d88cut: X: only " + std::to_string(kWholeDisk) + " of 327680 bytes could be read\n"},
      {"the first sector missing",
       {expected::kTracks, 1, 0, 256, "X"},
       false,
       Bytes{},
       "d88cut: X: not written: track 50 sector 1 missing\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Rendered rendered = Render(c.entry);
    EXPECT_EQ(rendered.out, c.written ? "cutting ... X\n" : "");
    EXPECT_EQ(rendered.err, c.err);
    EXPECT_EQ(rendered.status, 0);
    ASSERT_EQ(rendered.files.files().size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(rendered.files.files()[0].bytes, c.file);
    }
  }
}

}  // namespace
