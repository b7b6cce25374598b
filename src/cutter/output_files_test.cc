// The cut into memory, as the web page makes it: the same lines and bytes as
// in the current directory, and nothing written to disk.

#include "cutter/output_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cutter/cut_images.h"
#include "d88reader/memory_file.h"
#include "support/expected_cut.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using cutter::MemoryFiles;
using expected::Bytes;

// d88cut's lines and exit status for the cut of `set` into `files`, both
// streams in one, as the page shows them.
struct Cut {
  int status;
  std::string lines;
};
Cut CutInto(const Bytes& set, cutter::OutputFiles& files) {
  std::FILE* lines = std::tmpfile();
  EXPECT_NE(lines, nullptr);
  const int status = cutter::CutImages(
      facts::Source::File("set.d88", std::make_unique<d88::MemoryFile>(set)), lines, lines, files);
  std::string text(static_cast<std::size_t>(std::ftell(lines)), '\0');
  std::rewind(lines);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), lines), text.size());
  std::fclose(lines);
  return {status, text};
}

TEST(MemoryFilesTest, LaterImageOfADiskReplacesTheFilesOfTheEarlierInPlace) {
  d88test::ScratchDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());

  // Disk A, Disk B, then Disk A again whose MAIN differs in its first byte.
  d88test::Image secondA = expected::DiskA();
  expected::Record(secondA, 23, 1).data[0] ^= 0xFF;
  const Bytes set = d88test::BuildFile({expected::DiskA(), expected::DiskB(), secondA});

  MemoryFiles files;
  const Cut cut = CutInto(set, files);
  fs::current_path(previous);

  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.lines, expected::DiskAOutput() + expected::DiskBOutput() + expected::DiskAOutput());
  EXPECT_EQ(d88test::ListDirectory(dir.path()), std::set<std::string>{});
  std::vector<std::string> names;
  for (const MemoryFiles::File& file : files.files()) names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DRIVER", "MAIN", "OP", "ED", "PLANET", "DEMO2"}));
  for (const MemoryFiles::File& file : files.files()) {
    Bytes want = expected::Contents(file.name);
    if (file.name == "MAIN") want[0] ^= 0xFF;
    EXPECT_EQ(file.bytes, want) << file.name;
  }
}

// A page cuts one file after another in one process: nothing of one cut
// stays for the next.
TEST(MemoryFilesTest, ACutRunsAgainInTheSameProcess) {
  const Bytes set = d88test::BuildFile({expected::DiskA(), expected::DiskB()});
  for (int round = 0; round < 2; ++round) {
    MemoryFiles files;
    const Cut cut = CutInto(set, files);
    EXPECT_EQ(cut.status, 0) << round;
    EXPECT_EQ(cut.lines, expected::DiskAOutput() + expected::DiskBOutput()) << round;
    ASSERT_EQ(files.files().size(), 6u) << round;
    for (const MemoryFiles::File& file : files.files())
      EXPECT_EQ(file.bytes, expected::Contents(file.name)) << round << " " << file.name;
  }
}

// A file that cannot be written costs the run its status, after every
// other file was cut.
TEST(OutputFilesTest, AFileThatCannotBeWrittenMakesTheStatusOne) {
  class RefusingMain final : public cutter::OutputFiles {
   public:
    bool Write(std::string_view name, const std::uint8_t* data, std::size_t size,
               d88::SystemError& error) override {
      if (name == "MAIN") {
        error = d88::SystemError{ENOSPC, ENOSPC};
        return false;
      }
      return files.Write(name, data, size, error);
    }
    MemoryFiles files;
  } refusing;
  const Cut cut = CutInto(d88test::BuildFile({expected::DiskA(), expected::DiskB()}), refusing);
  EXPECT_EQ(cut.status, 1);
  std::vector<std::string> names;
  for (const MemoryFiles::File& file : refusing.files.files()) names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DRIVER", "OP", "ED", "PLANET", "DEMO2"}));
  EXPECT_NE(cut.lines.find("d88cut: cannot write MAIN: No space left on device\n"),
            std::string::npos)
      << cut.lines;
}

}  // namespace
