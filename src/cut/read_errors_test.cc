#include "cut/read_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/faulty_file.h"
#include "support/image_builder.h"

namespace {

constexpr std::int32_t kSector = 256;

std::string Line(std::int64_t offset) {
  return "read error at offset " + std::to_string(offset) + ": " + d88test::kBadReadReason;
}

// A log inside another, as a cut run's inside a program's: each sees the
// errors met while it lives, the outer one all of them, and each leaves the
// reader with the reporter it found.
TEST(ReadErrorLogTest, NestedLogsSeeWhatTheirCallsMet) {
  const d88test::Image image = d88test::StandardImage(2, 3);
  // The first byte of sector 2 of track 0 cannot be read.
  const std::int64_t record = d88::kSectorHeaderSize + kSector;
  const std::int64_t second = image.TrackOffset(0) + record + d88::kSectorHeaderSize;
  d88test::Faults faults;
  faults.badFrom = second;
  faults.badTo = second + 1;
  faults.longestRead = 128;  // keeps the bad byte out of the reads before it
  d88::D88Reader reader;
  d88test::ReportedErrors program;
  reader.SetReporter(&program);
  std::uint8_t sector[kSector];
  {
    ReadErrorLog file(reader);
    ASSERT_TRUE(reader.Open(std::make_unique<d88test::FaultyFile>(image.Build(), faults)));
    ASSERT_TRUE(reader.SelectDisk(0));
    EXPECT_FALSE(file.Any());
    EXPECT_EQ(file.TakeLatest(), std::nullopt);
    {
      ReadErrorLog run(reader);
      EXPECT_EQ(reader.ReadSector(0, 0, 0, 1, 1, sector, kSector), kSector);
      EXPECT_FALSE(run.Any());
    }
    for (int call = 0; call < 2; ++call) {
      SCOPED_TRACE(call);
      ReadErrorLog run(reader);
      EXPECT_EQ(reader.ReadSector(0, 0, 0, 2, 1, sector, kSector), 0);
      EXPECT_TRUE(run.Any());
      EXPECT_EQ(run.First(), Line(second));
      EXPECT_TRUE(file.Pending());
      const std::optional<ReadErrorLog::Error> latest = file.TakeLatest();
      ASSERT_TRUE(latest);
      EXPECT_EQ(latest->offset, second);
      EXPECT_EQ(latest->reason, d88test::kBadReadReason);
      EXPECT_FALSE(file.Pending());
    }
    EXPECT_EQ(reader.GetReporter(), &file);
    EXPECT_EQ(file.First(), Line(second));
  }
  EXPECT_EQ(reader.GetReporter(), &program);
  EXPECT_EQ(program.errors.size(), 2u);
  reader.SetReporter(nullptr);
}

}  // namespace
