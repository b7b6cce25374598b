// The run of one catalogue entry: what of it arrives, what d88cut writes of
// it, and the first sector that is missing, short, marked bad or cut short
// by a read error, as d88info names it.

#include "catalogue/cut_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "d88reader/d88_reader.h"
#include "d88reader/memory_file.h"
#include "d88reader/track_records.h"
#include "support/expected_cut.h"
#include "support/faulty_file.h"

namespace {

using namespace catalogue;
using d88test::Image;

constexpr const CutEntry& kEd = kDiskATable[3];

struct RunResult {
  RunOutcome outcome;
  bool hasProblem = false;
  RunProblem problem{};
};

// ED's run over the only image of `bytes`, read as failing `faults` say.
RunResult RunEd(const std::vector<std::uint8_t>& bytes, const d88test::Faults& faults = {}) {
  d88::D88Reader reader;
  EXPECT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(bytes, faults)));
  EXPECT_TRUE(reader.SelectDisk(0));
  std::array<std::uint8_t, kSectorBytes> boot;
  EXPECT_EQ(ReadBootSector(reader, boot).disk, &kDiskKinds[0]);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(RunBytes(kEd)));
  RunResult result;
  result.outcome = CutRun(reader, kEd, buffer);
  result.hasProblem = result.outcome.First() != nullptr;
  if (result.hasProblem) result.problem = *result.outcome.First();
  return result;
}

// Each status value of the first sector that is not whole, or marked bad:
// the sector ED stops at, or one before it.
TEST(RunProblemTest, FirstMissingShortOrBadSectorInRunOrder) {
  using Why = RunProblem::Why;
  const auto cut = [](int track, int r, std::uint8_t status, int bytes = 256) {
    return [=](Image& image) {
      expected::Record(image, track, r).status = status;
      expected::Record(image, track, r).data.resize(static_cast<std::size_t>(bytes));
    };
  };
  // The sector's data: the filler text repeated from byte `at` on, the
  // bytes before it as they were.
  const auto fill = [](int track, int r, std::uint8_t status, std::size_t at) {
    return [=](Image& image) {
      d88test::SectorRecord& record = expected::Record(image, track, r);
      record.status = status;
      for (std::size_t i = at; i < record.data.size(); ++i)
        record.data[i] = static_cast<std::uint8_t>(d88::kFillerText[(i - at) % 16]);
    };
  };
  constexpr std::int32_t kWhole = 7424;
  const struct {
    const char* label;
    std::function<void(Image&)> damage;
    std::int32_t written;  // what d88cut writes of ED
    bool stops;            // false: the run is whole and sound
    Why why;
    std::int32_t track;
    std::int32_t sector;
    std::int32_t bytes;
    std::int32_t status;  // -1: none
  } cases[] = {
      {"normal", cut(19, 3, 0x00), kWhole, false, Why::kBad, 0, 0, 0, -1},
      {"deleted data", cut(19, 3, 0x10), kWhole, false, Why::kBad, 0, 0, 0, -1},
      {"ID CRC error", cut(19, 3, 0xA0), kWhole, true, Why::kBad, 19, 3, 256, 0xA0},
      {"data CRC error", cut(19, 3, 0xB0), kWhole, true, Why::kBad, 19, 3, 256, 0xB0},
      {"no address mark", cut(19, 3, 0xE0), kWhole, true, Why::kBad, 19, 3, 256, 0xE0},
      {"no data mark", cut(19, 3, 0xF3), kWhole, true, Why::kBad, 19, 3, 256, 0xF3},
      {"DMA boundary", cut(19, 3, 0x20), kWhole, true, Why::kBad, 19, 3, 256, 0x20},
      {"timeout", cut(19, 3, 0x90), kWhole, true, Why::kBad, 19, 3, 256, 0x90},
      {"bad data on the next track", cut(20, 13, 0xB0), kWhole, true, Why::kBad, 20, 13, 256, 0xB0},
      {"bad before a short sector",
       [](Image& image) {
         expected::Record(image, 19, 16).status = 0xB0;
         expected::Record(image, 20, 2).data.resize(10);
       },
       4352, true, Why::kBad, 19, 16, 256, 0xB0},
      {"a short sector before a bad one",
       [](Image& image) {
         expected::Record(image, 19, 2).data.resize(10);
         expected::Record(image, 19, 9).status = 0xB0;
       },
       256, true, Why::kShort, 19, 2, 10, -1},
      {"short and bad", cut(19, 2, 0xB0, 10), 256, true, Why::kShort, 19, 2, 10, 0xB0},
      // Dumps keep no data of a sector whose data mark the drive did not find.
      {"no data, and no data mark", cut(20, 1, 0xF0, 0), 4096, true, Why::kMissing, 20, 1, 0, 0xF0},
      {"missing after a deleted one",
       [](Image& image) {
         expected::Record(image, 19, 1).status = 0x10;
         expected::RemoveSector(image, 19, 2);
       },
       256, true, Why::kMissing, 19, 2, 0, -1},
      // A dumping tool's filler over the whole sector, whatever the status;
      // the text inside other bytes is data.
      {"filler", fill(19, 3, 0x00, 0), kWhole, true, Why::kFiller, 19, 3, 256, -1},
      {"filler, deleted", fill(19, 3, 0x10, 0), kWhole, true, Why::kFiller, 19, 3, 256, -1},
      {"filler, marked bad", fill(19, 3, 0xB0, 0), kWhole, true, Why::kBad, 19, 3, 256, 0xB0},
      {"the filler text within data", fill(19, 3, 0x00, 16), kWhole, false, Why::kBad, 0, 0, 0, -1},
      // ReadSector reads the first of two records of one ID.
      {"a bad duplicate is never read",
       [](Image& image) {
         image.tracks[19]->records.push_back(expected::Record(image, 19, 4));
         image.tracks[19]->records.back().status = 0xB0;
       },
       kWhole, false, Why::kBad, 0, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Image image = expected::DiskA();
    c.damage(image);
    const RunResult result = RunEd(image.Build());
    EXPECT_EQ(result.outcome.Written(), c.written);
    EXPECT_FALSE(result.outcome.readError);
    ASSERT_EQ(result.hasProblem, c.stops);
    if (!c.stops) continue;
    EXPECT_EQ(result.problem.why, c.why);
    EXPECT_EQ(result.problem.track, c.track);
    EXPECT_EQ(result.problem.sector, c.sector);
    EXPECT_EQ(result.problem.bytes, c.bytes);
    EXPECT_EQ(result.problem.status, c.status);
  }
}

// A sector whole in the file that a read error cut short is no short
// sector: the problem is the read error, and d88cut writes nothing of the
// run.
TEST(RunProblemTest, AReadErrorIsNamedAndCostsTheWholeFile) {
  const Image image = expected::DiskA();
  const std::int64_t sector3 =
      image.TrackOffset(19) + 2 * (d88::kSectorHeaderSize + expected::kSector);
  d88test::Faults faults;
  faults.badFrom = sector3 + d88::kSectorHeaderSize + 10;
  faults.badTo = faults.badFrom + 1;
  faults.longestRead = 512;  // keeps the bad byte out of the reads before it
  const RunResult result = RunEd(image.Build(), faults);
  // The run's own result names the error: where the failed read started.
  ASSERT_TRUE(result.outcome.readError);
  EXPECT_LE(result.outcome.readError->offset, faults.badFrom);
  EXPECT_EQ(result.outcome.readError->system.number, EIO);
  EXPECT_EQ(result.outcome.Written(), 0);
  ASSERT_TRUE(result.hasProblem);
  EXPECT_EQ(result.problem.why, RunProblem::Why::kReadError);
  EXPECT_EQ(result.problem.track, 19);
  EXPECT_EQ(result.problem.sector, 3);
  EXPECT_EQ(result.problem.bytes, 0);
  EXPECT_EQ(result.problem.status, -1);
}

// Every sector of the run that was not read soundly, in run order, past the
// one the run stopped at too; what d88cut warns of is the first of those it
// wrote bytes of, or stopped at, that the dump could not read.
TEST(RunProblemTest, EverySectorNotReadSoundly) {
  using Why = RunProblem::Why;
  Image image = expected::DiskA();
  expected::Record(image, 19, 2).status = 0x10;  // deleted data: sound
  d88test::SectorRecord& filler = expected::Record(image, 19, 4);
  for (std::size_t i = 0; i < filler.data.size(); ++i)
    filler.data[i] = static_cast<std::uint8_t>(d88::kFillerText[i % 16]);
  expected::Record(image, 19, 7).status = 0xA0;
  expected::RemoveSector(image, 20, 3);
  expected::Record(image, 20, 5).data.resize(100);
  const RunResult result = RunEd(image.Build());
  const std::vector<std::tuple<Why, int, int, int, int>> want = {
      {Why::kFiller, 19, 4, 256, -1},
      {Why::kBad, 19, 7, 256, 0xA0},
      {Why::kMissing, 20, 3, 0, -1},
      {Why::kShort, 20, 5, 100, -1},
  };
  std::vector<std::tuple<Why, int, int, int, int>> got;
  for (const RunProblem& p : result.outcome.problems)
    got.emplace_back(p.why, p.track, p.sector, p.bytes, p.status);
  EXPECT_EQ(got, want);
  ASSERT_NE(result.outcome.FirstUnread(), nullptr);
  EXPECT_EQ(result.outcome.FirstUnread()->sector, 4);
  // The run stopped at sector 3 of track 20: what it wrote ends there.
  EXPECT_EQ(result.outcome.Written(), (16 + 2) * 256);
}

// A run reads only into the buffer it is given: an entry that does not fit
// it, or that no buffer could hold, reads nothing.
TEST(CutRunTest, AnEntryThatDoesNotFitItsBufferReadsNothing) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  d88::D88Reader reader;
  ASSERT_TRUE(reader.Open(std::make_unique<d88::MemoryFile>(expected::DiskA().Build())));
  ASSERT_TRUE(reader.SelectDisk(0));
  std::vector<std::uint8_t> buffer(512, 0xEE);
  const struct {
    const char* label;
    std::int32_t offset;
    std::int32_t size;
  } cases[] = {
      {"negative offset", -1, 256},
      {"negative size", 0, -1},
      {"one byte past the buffer", 1, 512},
      {"a sum past the integer range", kMax, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const RunOutcome outcome = CutRun(reader, CutEntry{0, 1, c.offset, c.size, "X"}, buffer);
    EXPECT_EQ(outcome.delivered, 0);
    EXPECT_EQ(outcome.Written(), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(512, 0xEE));
  }
}

}  // namespace
