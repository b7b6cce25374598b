#include "port/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  bool Write(const char* name, const Bytes& bytes) {
    error_ = {};
    return port::WriteAtomically(name, bytes.data(), bytes.size(), error_);
  }

  std::set<std::string> Names() const { return d88test::ListDirectory(dir_.path()); }

  d88test::ScratchDir dir_;
  fs::path previous_;
  d88::SystemError error_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesWhole) {
  const Bytes cases[] = {Bytes(1000, 0xAB), Bytes{1, 2, 3}, Bytes{}, Bytes(70000, 0x5C)};
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    ASSERT_TRUE(Write("OUT", bytes)) << error_.number;
    EXPECT_EQ(d88test::ReadFile("OUT"), bytes);
    EXPECT_EQ(Names(), std::set<std::string>{"OUT"});
  }
}

TEST_F(AtomicFileTest, FailureSaysWhyAndLeavesNoTemporaryFile) {
  fs::create_directory("TAKEN");
  d88test::WriteFile(fs::path("TAKEN") / "inside", {1});
  const struct {
    const char* name;
    int number;
  } cases[] = {{"TAKEN", EISDIR}, {"missing/OUT", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Write(c.name, Bytes(10, 1)));
    EXPECT_EQ(error_.number, c.number);
    EXPECT_EQ(Names(), std::set<std::string>{"TAKEN"});
  }
  EXPECT_EQ(d88test::ReadFile(fs::path("TAKEN") / "inside"), Bytes{1});
}

// Pieces written anywhere, a header written again over the start as a D88
// writer does, into a file of another folder: only the temporary file is
// there until Commit, which it then becomes; and what was written reads
// back before.
TEST_F(AtomicFileTest, StreamsPiecesIntoAnotherFolder) {
  fs::create_directory("sub");
  d88test::WriteFile(fs::path("sub") / "OUT", {7});
  port::AtomicFile file;
  ASSERT_TRUE(file.Create((fs::path("sub") / "OUT").string(), error_)) << error_.number;
  const Bytes head(100, 0x11), body(5000, 0x22), again(10, 0x33);
  ASSERT_TRUE(file.WriteAt(0, head.data(), 100, error_));
  ASSERT_TRUE(file.WriteAt(100, body.data(), 5000, error_));
  ASSERT_TRUE(file.WriteAt(0, again.data(), 10, error_));
  EXPECT_EQ(file.Size(), 5100);
  Bytes read(200);
  EXPECT_EQ(file.ReadAt(95, read.data(), 200, error_), 200);
  EXPECT_EQ(read[4], 0x11);
  EXPECT_EQ(read[5], 0x22);
  const std::set<std::string> during = d88test::ListDirectory("sub");
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(during.begin()->starts_with(port::kTemporaryPrefix)) << *during.begin();
  EXPECT_EQ(d88test::ReadFile(fs::path("sub") / "OUT"), Bytes{7});

  // One temporary file at a time: the interruption handlers know one.
  port::AtomicFile second;
  EXPECT_FALSE(second.Create("OTHER", error_));
  EXPECT_EQ(error_.number, EBUSY);

  ASSERT_TRUE(file.Commit(error_)) << error_.number;
  Bytes expected = head;
  std::copy(again.begin(), again.end(), expected.begin());
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(d88test::ReadFile(fs::path("sub") / "OUT"), expected);
  EXPECT_EQ(d88test::ListDirectory("sub"), std::set<std::string>{"OUT"});
  EXPECT_EQ(Names(), std::set<std::string>{"sub"});
}

// A file not committed is removed, and the file of its name stays as it
// was.
TEST_F(AtomicFileTest, NotCommittedLeavesTheFileAsItWas) {
  d88test::WriteFile("OUT", {7});
  {
    port::AtomicFile file;
    ASSERT_TRUE(file.Create("OUT", error_));
    const Bytes bytes(1000, 0x44);
    ASSERT_TRUE(file.WriteAt(0, bytes.data(), 1000, error_));
    EXPECT_EQ(Names().size(), 2u);
  }
  EXPECT_EQ(Names(), std::set<std::string>{"OUT"});
  EXPECT_EQ(d88test::ReadFile("OUT"), Bytes{7});
  // And the next one may be made.
  EXPECT_TRUE(Write("OUT", Bytes{1, 2})) << error_.number;
  EXPECT_EQ(d88test::ReadFile("OUT"), (Bytes{1, 2}));
}

#ifdef _WIN32
// Windows refuses to replace a read-only file, as it does for any program.
TEST_F(AtomicFileTest, ReadOnlyFileIsLeftAsItWas) {
  d88test::WriteFile("OUT", {7});
  fs::permissions("OUT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(Write("OUT", Bytes{1, 2}));
  EXPECT_EQ(error_.number, EACCES);
  EXPECT_EQ(d88test::ReadFile("OUT"), Bytes{7});
  EXPECT_EQ(Names(), std::set<std::string>{"OUT"});
  fs::permissions("OUT", fs::perms::owner_write, fs::perm_options::add);  // for the cleanup
}
#else
mode_t ModeOf(const char* name) {
  struct stat info {};
  EXPECT_EQ(::lstat(name, &info), 0) << name;
  return info.st_mode;
}

TEST_F(AtomicFileTest, NewFileModeFollowsTheUmask) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    fs::remove("OUT");
    const mode_t previous = ::umask(c.umask);
    const bool written = Write("OUT", Bytes{1});
    ::umask(previous);
    ASSERT_TRUE(written) << error_.number;
    EXPECT_EQ(ModeOf("OUT") & 07777, c.mode);
  }
}

// A replaced file keeps its permissions whatever the umask; bits that would
// give the new file powers its owner did not choose for it are not kept.
TEST_F(AtomicFileTest, ReplacedFileKeepsItsMode) {
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {{0400, 0400}, {0640, 0640},  {0755, 0755}, {0666, 0666},
               {0000, 0000}, {04755, 0755}, {02640, 0640}};
  const mode_t previous = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.before);
    d88test::WriteFile("OUT", {7});
    ASSERT_EQ(::chmod("OUT", c.before), 0);
    ASSERT_TRUE(Write("OUT", Bytes{1, 2})) << error_.number;
    EXPECT_EQ(d88test::ReadFile("OUT"), (Bytes{1, 2}));
    EXPECT_EQ(ModeOf("OUT") & 07777, c.after);
    EXPECT_EQ(Names(), std::set<std::string>{"OUT"});
    fs::remove("OUT");
  }
  ::umask(previous);
}

// A symbolic link is replaced by a file of the usual mode; what it points
// to keeps its bytes and mode.
TEST_F(AtomicFileTest, ReplacedLinkTakesTheUsualMode) {
  d88test::WriteFile("target", {7});
  ASSERT_EQ(::chmod("target", 0400), 0);
  fs::create_symlink("target", "OUT");
  const mode_t previous = ::umask(022);
  const bool written = Write("OUT", Bytes{1});
  ::umask(previous);
  ASSERT_TRUE(written) << error_.number;
  EXPECT_TRUE(S_ISREG(ModeOf("OUT")));
  EXPECT_EQ(ModeOf("OUT") & 07777, 0644u);
  EXPECT_EQ(ModeOf("target") & 07777, 0400u);
  EXPECT_EQ(d88test::ReadFile("target"), Bytes{7});
}
#endif

}  // namespace
