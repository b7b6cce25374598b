// The cut into memory, as the web page makes it: the same lines and bytes as
// in the current directory, and nothing written to disk.

#include "cut/output_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cut/cut_images.h"
#include "d88reader/memory_file.h"
#include "support/expected_cut.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using expected::Bytes;

TEST(MemoryFilesTest, LaterImageOfADiskReplacesTheFilesOfTheEarlierInPlace) {
  d88test::ScratchDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());

  // Disk A, Disk B, then Disk A again whose MAIN differs in its first byte.
  d88test::Image secondA = expected::DiskA();
  expected::Record(secondA, 23, 1).data[0] ^= 0xFF;
  const Bytes set = d88test::BuildFile({expected::DiskA(), expected::DiskB(), secondA});

  // One stream for both, as the page shows them.
  std::FILE* lines = std::tmpfile();
  ASSERT_NE(lines, nullptr);
  MemoryFiles files;
  const int status =
      CutImages("set.d88", std::make_unique<d88::MemoryFile>(set), lines, lines, files);
  std::string text(static_cast<std::size_t>(std::ftell(lines)), '\0');
  std::rewind(lines);
  ASSERT_EQ(std::fread(text.data(), 1, text.size(), lines), text.size());
  std::fclose(lines);
  fs::current_path(previous);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, expected::DiskAOutput() + expected::DiskBOutput() + expected::DiskAOutput());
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

}  // namespace
