// What a dump really holds, as both programs say it: sectors the dumping
// tool could not read and wrote its filler into, and files cut short by a
// download or a copy that stopped. d88cut's standard output and files stay
// what they are; what it adds goes to standard error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"
#include "support/json_value.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using d88test::ChildOutcome;
using d88test::Image;
using d88test::JsonValue;
using expected::Bytes;

constexpr char kFiller[] = "-=[BAD SECTOR]=-";

// The data of sector `r` of `track` of `image`, filled with the filler text
// from byte `from` on.
void Fill(Image& image, int track, int r, std::size_t from = 0) {
  Bytes& data = expected::Record(image, track, r).data;
  for (std::size_t i = from; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(kFiller[(i - from) % 16]);
}

class DumpTest : public testing::Test {
 protected:
  ChildOutcome Run(const char* program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    d88test::ChildOptions options;
    options.workDir = work_.path();
    return d88test::RunChild(program, arguments, options);
  }

  JsonValue Json(const std::string& name) {
    const ChildOutcome outcome = Run(D88INFO_PATH, {"--json", name});
    const std::optional<JsonValue> value = d88test::ParseJson(outcome.out);
    EXPECT_TRUE(value.has_value()) << outcome.out;
    return value.value_or(JsonValue())["files"][0];
  }

  // Empties the work directory but for `keep`.
  void Clear(const std::string& keep) {
    for (const std::string& name : d88test::ListDirectory(work_.path())) {
      if (name != keep) fs::remove_all(work_ / name);
    }
  }

  d88test::ScratchDir work_;
};

// A sector of the dumping tool's filler over its whole data is a sector the
// dump does not hold, whatever the dump's format and the sector's status: the
// file is written as the dump holds it, and both programs say which sector.
// The text inside other data is data.
TEST_F(DumpTest, FillerIsNamedWhereverItIs) {
  Image filled = expected::DiskA();
  Fill(filled, 23, 5);
  Image withinData = expected::DiskA();
  Fill(withinData, 23, 5, 100);
  const Bytes mainFilled = [] {
    Image disk = expected::DiskA();
    Fill(disk, 23, 5);
    Bytes main;
    for (int r = 1; r <= 16; ++r) {
      const Bytes& data = expected::Record(disk, 23, r).data;
      main.insert(main.end(), data.begin(), data.end());
    }
    for (int r = 1; r <= 12; ++r) {
      const Bytes& data = expected::Record(disk, 24, r).data;
      main.insert(main.end(), data.begin(), data.end());
    }
    return main;
  }();
  const std::string warning =
      "d88cut: MAIN: track 23 sector 5 holds the filler of a sector the dumping tool could not "
      "read\n";
  const struct {
    const char* name;
    Bytes bytes;
    bool filler;
  } cases[] = {
      {"disk.d88", d88test::BuildFile({filled}), true},
      {"disk.2d", d88test::BuildRaw2D(expected::Whole2D(filled)), true},
      {"disk.imd", d88test::ImageDiskOf(filled).Build(), true},
      {"data.d88", d88test::BuildFile({withinData}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear("");
    d88test::WriteFile(work_ / c.name, c.bytes);
    const ChildOutcome cut = Run(D88CUT_PATH, {c.name});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, expected::DiskAOutput());
    EXPECT_EQ(cut.err, c.filler ? warning : "");
    if (c.filler) {
      EXPECT_EQ(d88test::ReadFile(work_ / "MAIN"), mainFilled);
    }

    const ChildOutcome info = Run(D88INFO_PATH, {"--map", c.name});
    const std::string named = "MAIN 7168/7168 (track 23 sector 5: not read by the dumping tool)";
    EXPECT_EQ(info.out.find(named) != std::string::npos, c.filler) << info.out;
    EXPECT_EQ(info.out.find("R5: not read by the dumping tool") != std::string::npos, c.filler)
        << info.out;

    const JsonValue file = Json(c.name);
    const JsonValue& main = file["images"][0]["cut"][1];
    ASSERT_EQ(main["unsound"].items.size(), c.filler ? 1u : 0u);
    if (c.filler) {
      EXPECT_EQ(main["stop"]["why"].Str(), "filler");
      EXPECT_EQ(main["unsound"][0]["track"].Int(), 23);
      EXPECT_EQ(main["unsound"][0]["sector"].Int(), 5);
      EXPECT_EQ(main["unsound"][0]["why"].Str(), "filler");
    }
    EXPECT_EQ(file["files"][1]["file"].Str(), "MAIN");
    EXPECT_TRUE(file["files"][1]["written"].boolean);
    EXPECT_EQ(file["files"][1]["whole"].boolean, !c.filler);
    EXPECT_FALSE(file["whole"].boolean);  // Disk B's files are not in it
  }
}

// The two-disk set cut short at several places: within the first header it
// is no D88 file; anywhere else a D88 file cut short, whose images the file
// holds are listed, and the one the file ends inside is said. d88cut writes
// what it can, as before, and names what it does not write.
TEST_F(DumpTest, AFileCutShortIsSaidSo) {
  const Bytes set = d88test::BuildFile({expected::DiskA(), expected::DiskB()});
  const std::int64_t diskA = static_cast<std::int64_t>(expected::DiskA().Build().size());
  const std::int64_t bootB = diskA + expected::DiskB().TrackOffset(0) + 16 + 256;
  const struct {
    const char* label;
    std::int64_t size;
    std::string out;
    std::string err;
    // The images d88info lists, and the bytes the last of them holds (-1:
    // whole); 0 images: no D88 file.
    int images;
    std::int64_t held;
  } cases[] = {
      {"inside the first header", 600, "",
       "d88cut: cut.d88: not a D88 file (d88info cut.d88 shows why)\n", 0, -1},
      {"inside the first image, before MAIN", d88test::Image(expected::DiskA()).TrackOffset(23),
       expected::kDiskALine + expected::CuttingLine("DRIVER") + expected::CuttingLine("OP") +
           expected::CuttingLine("ED"),
       "d88cut: MAIN: not written: track 23 sector 1 missing\n"
       "d88cut: cut.d88: the file is cut short: it ends inside image #0 (Disk A)\n",
       1, d88test::Image(expected::DiskA()).TrackOffset(23)},
      {"between the images", diskA, expected::DiskAOutput(), "", 1, -1},
      {"inside the second image, after its boot sector", bootB + 1000,
       expected::DiskAOutput() + expected::kDiskBLine,
       "d88cut: PLANET: not written: track 45 sector 14 missing\n"
       "d88cut: DEMO2: not written: track 48 sector 6 missing\n"
       "d88cut: cut.d88: the file is cut short: it ends inside image #1 (Disk B)\n",
       2, bootB + 1000 - diskA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Clear("");
    d88test::WriteFile(work_ / "cut.d88",
                       Bytes(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(c.size)));
    const ChildOutcome cut = Run(D88CUT_PATH, {"cut.d88"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, c.out);
    EXPECT_EQ(cut.err, c.err);

    const ChildOutcome info = Run(D88INFO_PATH, {"cut.d88"});
    EXPECT_EQ(info.status, 0);
    if (c.images == 0) {
      EXPECT_TRUE(info.out.starts_with("cut.d88: not a D88 file: ")) << info.out;
    } else {
      EXPECT_TRUE(info.out.starts_with("cut.d88: " + std::to_string(c.images) +
                                       (c.images == 1 ? " image\n" : " images\n")))
          << info.out;
    }
    const std::string cutShort = ", cut short: the file holds " + std::to_string(c.held) +
                                 " of its " + std::to_string(diskA) + " bytes\n";
    EXPECT_EQ(info.out.find(cutShort) != std::string::npos, c.held >= 0) << info.out;

    const JsonValue file = Json("cut.d88");
    ASSERT_EQ(file["images"].items.size(), static_cast<std::size_t>(c.images));
    for (std::size_t i = 0; i < file["images"].items.size(); ++i) {
      const JsonValue& shortOf = file["images"][i]["cut_short"];
      const bool last = i + 1 == file["images"].items.size();
      if (last && c.held >= 0) {
        EXPECT_EQ(shortOf["held"].Int(), c.held);
        EXPECT_EQ(shortOf["size"].Int(), diskA);
      } else {
        EXPECT_TRUE(shortOf.IsNull()) << i;
      }
    }
  }
}

}  // namespace
