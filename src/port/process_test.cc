/*
 * Checks ReadSmallFile against each kind of thing a path may name, and the round trip of UTF-8
 * names through std::filesystem. It also checks SystemErrorOf on std::filesystem's errors and on
 * std::errc. Finally it checks that FileIdentity tells names of one file from names of others. The
 * FIFO, the device link, the symbolic links and the read error are POSIX only.
 */
#include "port/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLimit = 1000;

// Whatever stands where a small file is read: only a regular file of at
// most the limit is read, and nothing waits for a writer or reads without
// end.
TEST(ReadSmallFileTest, OnlyARegularFileWithinTheLimit) {
  const d88test::ScratchDir dir;
  d88test::WriteFile(dir / "small", {'a', 'b'});
  d88test::WriteFile(dir / "empty", {});
  d88test::WriteFile(dir / "at the limit", std::vector<std::uint8_t>(kLimit, 'x'));
  d88test::WriteFile(dir / "past the limit", std::vector<std::uint8_t>(kLimit + 1, 'x'));
  fs::create_directory(dir / "folder");
  const struct {
    std::string label;
    fs::path path;
    bool read;
    std::size_t size;
  } cases[] = {
      {"a small file", dir / "small", true, 2},
      {"an empty file", dir / "empty", true, 0},
      {"a file at the limit", dir / "at the limit", true, kLimit},
      {"a file past the limit", dir / "past the limit", false, 0},
      {"a folder", dir / "folder", false, 0},
      {"nothing", dir / "missing", false, 0},
#ifndef _WIN32
      {"a FIFO nobody writes", dir / "fifo", false, 0},
      {"a link to an endless device", dir / "zero", false, 0},
      {"a link to a small file", dir / "link", true, 2},
      // A regular file by its type whose reads fail (EIO).
      {"a read error", "/proc/self/mem", false, 0},
#endif
  };
#ifndef _WIN32
  // The table only names these paths, and they must exist before the loop. /dev/zero, reached
  // through a link, is a character device, so it is refused before any read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink("small", dir / "link");
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starting from text that is neither result shows that a failure empties `bytes` and a success
    // replaces it.
    std::string bytes = "left over";
    EXPECT_EQ(port::ReadSmallFile(port::NativeOfPath(c.path), kLimit, bytes), c.read);
    EXPECT_EQ(bytes.size(), c.size);
  }
}

TEST(NativePathTest, JapaneseNamesGoBothWays) {
  const std::string name = "dir/\xE3\x83\x87.d88";  // デ.d88
  const fs::path path = port::PathOfNative(name);
  EXPECT_TRUE(path.filename().u8string() == u8"\u30C7.d88");
  EXPECT_EQ(port::NativeOfPath(path), name);
}

TEST(SystemErrorOfTest, FilesystemErrors) {
  std::error_code error;
  // Given an error_code, this call reports the missing folder instead of throwing.
  fs::current_path("/no/such/folder", error);
  ASSERT_TRUE(error);
  EXPECT_EQ(port::SystemErrorOf(error).number, ENOENT);
  // A std::errc code of the generic category maps to its errno value too.
  EXPECT_EQ(port::SystemErrorOf(std::make_error_code(std::errc::permission_denied)).number, EACCES);
}

// Two names of one file have one identity, whatever their spelling; other
// files, and names of nothing, do not.
TEST(FileIdentityTest, NamesOfOneFile) {
  const d88test::ScratchDir dir;
  d88test::WriteFile(dir / "file", {1});
  d88test::WriteFile(dir / "other", {1});
  fs::create_directory(dir / "folder");
  fs::create_hard_link(dir / "file", dir / "hard link");
  const auto identity = [&dir](const std::string& name) {
    return port::IdentityOfPath(port::NativeOfPath(dir / name));
  };
  const std::optional<port::FileIdentity> file = identity("file");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(identity("hard link"), file);
  // A spelling that goes through another folder and back with '..' still names the same file.
  EXPECT_EQ(identity("folder/../file"), file);
  EXPECT_NE(identity("other"), file);
  // A folder has an identity too; only a name of nothing has none.
  EXPECT_TRUE(identity("folder").has_value());
  EXPECT_FALSE(identity("missing").has_value());
#ifndef _WIN32
  // The link's relative target is resolved from the link's own folder.
  fs::create_symlink("file", dir / "symbolic link");
  EXPECT_EQ(identity("symbolic link"), file);
#endif
}

}  // namespace
