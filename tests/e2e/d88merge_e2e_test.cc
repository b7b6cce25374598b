// Runs the built d88merge as a child process on generated dumps of the
// two-disk set, checks its report, status and the files it leaves, and cuts
// the merged file with the built d88cut.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "d88reader/track_records.h"
#include "support/child_process.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"
#include "support/json_value.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using d88test::ChildOptions;
using d88test::ChildOutcome;
using d88test::Image;
using d88test::JsonValue;
using expected::Bytes;

constexpr char kUsage[] =
    "Usage: d88merge [--json] -o OUT.d88 DUMP...\n"
    "Try 'd88merge --help' for more information.\n";

// Sector `r` of `track` of `image` as a failing drive leaves it: marked
// bad with `status`, its data zeros.
Image Bad(Image image, int track, int r, std::uint8_t status = 0xB0) {
  d88test::SectorRecord& record = expected::Record(image, track, r);
  record.status = status;
  record.data.assign(256, 0x00);
  return image;
}
Image Without(Image image, int track, int r) {
  expected::RemoveSector(image, track, r);
  return image;
}
Image Filled(Image image, int track, int r) {
  Bytes& data = expected::Record(image, track, r).data;
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(d88::kFillerText[i % 16]);
  return image;
}
Image Changed(Image image, int track, int r) {
  expected::Record(image, track, r).data.assign(256, 0x77);
  return image;
}

// Every file of the set, as a sound disk gives it.
expected::Files AllFiles() {
  expected::Files files = expected::AllFiles(expected::kDiskAFiles);
  files.merge(expected::AllFiles(expected::kDiskBFiles));
  return files;
}

class MergeTest : public testing::Test {
 protected:
  ChildOutcome Merge(const std::vector<std::string>& arguments, ChildOptions options = {}) {
    std::vector<std::string> argv = {D88MERGE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (options.workDir.empty()) options.workDir = work_.path();
    return d88test::RunChild(D88MERGE_PATH, argv, options);
  }

  // What d88cut prints and writes of `file`, cut in a folder of its own.
  struct Cut {
    ChildOutcome outcome;
    expected::Files files;
  };
  Cut CutFile(const fs::path& file) {
    d88test::ScratchDir dir;
    ChildOptions options;
    options.workDir = dir.path();
    Cut cut;
    cut.outcome =
        d88test::RunChild(D88CUT_PATH, {D88CUT_PATH, fs::absolute(file).string()}, options);
    for (const std::string& name : d88test::ListDirectory(dir.path()))
      cut.files[name] = d88test::ReadFile(dir / name);
    return cut;
  }

  void Write(const std::string& name, const Bytes& bytes) {
    d88test::WriteFile(work_ / name, bytes);
  }

  d88test::ScratchDir work_;
};

// Dumps of every kind, each damaged where the others are sound: a D88 file
// of both disks, a raw 2D image and an ImageDisk file of one each, and a
// D88 file on standard input. Merged, they give the sound set: d88cut cuts
// from the merged file what it cuts from a sound dump.
TEST_F(MergeTest, DamagedDumpsOfEveryKindMakeTheSoundSet) {
  const Image a = expected::DiskA();
  const Image b = expected::DiskB();
  Write("dump1.d88", d88test::BuildFile({Without(Bad(a, 23, 5), 14, 6), Without(b, 45, 14)}));
  Write("dump2.2d", d88test::BuildRaw2D(expected::Whole2D(Filled(Filled(a, 20, 1), 0, 6))));
  Write("dump3.imd", d88test::ImageDiskOf(Bad(b, 48, 6)).Build());
  d88test::PipeFeeder feeder(d88test::BuildFile({Bad(a, 23, 5)}));
  ChildOptions options;
  options.standardInput = feeder.readEnd();
  const ChildOutcome merged =
      Merge({"-o", "merged.d88", "dump1.d88", "dump2.2d", "dump3.imd", "-"}, options);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  // Disk A: dump1.d88 holds 799 of its sectors, 798 of them sound; the raw
  // 2D image the two it lacks, and tracks 50 to 79, which no other has.
  EXPECT_EQ(merged.out,
            "merged.d88: 2 images\n"
            "Disk A: 3 dumps combined, 1280 sectors\n"
            "  dump 1: dump1.d88 #0: gave 798 sectors\n"
            "  dump 2: dump2.2d #0: gave 482 sectors\n"
            "  dump 3: - #0: gave 0 sectors\n"
            "  DRIVER whole  MAIN whole  OP whole  ED whole\n"
            "Disk B: 2 dumps combined, 800 sectors\n"
            "  dump 1: dump1.d88 #1: gave 799 sectors\n"
            "  dump 2: dump3.imd #0: gave 1 sector\n"
            "  PLANET whole  DEMO2 whole\n"
            "all six files whole\n");

  const Cut cut = CutFile(work_ / "merged.d88");
  EXPECT_EQ(cut.outcome.status, 0);
  EXPECT_EQ(cut.outcome.out, expected::DiskAOutput() + expected::DiskBOutput());
  EXPECT_EQ(cut.outcome.err, "");
  EXPECT_TRUE(cut.files == AllFiles());
  Write("sound.d88", d88test::BuildFile({a, b}));
  const Cut sound = CutFile(work_ / "sound.d88");
  EXPECT_EQ(cut.outcome.out, sound.outcome.out);
  EXPECT_TRUE(cut.files == sound.files);
  EXPECT_EQ(
      d88test::ListDirectory(work_.path()),
      (std::set<std::string>{"dump1.d88", "dump2.2d", "dump3.imd", "merged.d88", "sound.d88"}));
}

// What no dump holds soundly is said, with the files it belongs to; sound
// copies that differ go out as most of them have it; and the JSON document
// says the same.
TEST_F(MergeTest, WhatIsStillUnsoundIsNamedWithItsFiles) {
  const Image a = Without(expected::DiskA(), 14, 6);
  Write("a1.d88", d88test::BuildFile({Changed(Bad(Bad(a, 24, 2, 0xF0), 23, 5), 19, 3)}));
  Write("a2.d88", d88test::BuildFile({Bad(a, 23, 5)}));
  Write("a3.d88", d88test::BuildFile({Bad(a, 23, 5, 0xA0)}));
  const std::vector<std::string> dumps = {"a1.d88", "a2.d88", "a3.d88"};
  std::vector<std::string> arguments = {"-o", "merged.d88"};
  arguments.insert(arguments.end(), dumps.begin(), dumps.end());
  const ChildOutcome text = Merge(arguments);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  // Track 23 sector 5: the bytes of three copies, none sound, given by none.
  EXPECT_EQ(text.out,
            "merged.d88: 1 image\n"
            "Disk A: 3 dumps combined, 799 sectors\n"
            "  dump 1: a1.d88 #0: gave 796 sectors\n"
            "  dump 2: a2.d88 #0: gave 2 sectors\n"
            "  dump 3: a3.d88 #0: gave 0 sectors\n"
            "  conflict: track 19 sector 3: dumps 2, 3 / 1\n"
            "  unsound: track 23 sector 5 (MAIN): data CRC error\n"
            "  missing: track 14 sector 6 (OP)\n"
            "  read again: cylinder 7 head 0, cylinder 11 head 1\n"
            "  DRIVER whole  MAIN not whole  OP not whole  ED whole\n"
            "2 of the six files whole\n");
  const Cut cut = CutFile(work_ / "merged.d88");
  EXPECT_EQ(cut.outcome.status, 0);
  EXPECT_EQ(cut.files.at("ED"), expected::Contents("ED"));
  EXPECT_NE(cut.outcome.err.find("d88cut: MAIN: track 23 sector 5"), std::string::npos)
      << cut.outcome.err;

  arguments.insert(arguments.begin(), "--json");
  const ChildOutcome json = Merge(arguments);
  EXPECT_EQ(json.status, 0);
  const std::optional<JsonValue> document = d88test::ParseJson(json.out);
  ASSERT_TRUE(document) << json.out;
  const JsonValue& root = *document;
  EXPECT_EQ(root["version"].Int(), 1);
  EXPECT_EQ(root["output"].Str(), "merged.d88");
  EXPECT_FALSE(root["whole"].boolean);
  EXPECT_TRUE(root["passed_over"].items.empty());
  ASSERT_EQ(root["disks"].items.size(), 1u);
  const JsonValue& disk = root["disks"][0];
  EXPECT_EQ(disk["disk"].Str(), "A");
  EXPECT_EQ(disk["sectors"].Int(), 799);
  for (std::size_t k = 0; k < dumps.size(); ++k) {
    EXPECT_EQ(disk["dumps"][k]["path"].Str(), dumps[k]);
    EXPECT_EQ(disk["dumps"][k]["image"].Int(), 0);
  }
  EXPECT_EQ(disk["dumps"][0]["sectors"].Int(), 796);
  const JsonValue& conflict = disk["conflicts"][0];
  EXPECT_EQ(conflict["track"].Int(), 19);
  EXPECT_EQ(conflict["c"].Int(), 9);
  EXPECT_EQ(conflict["h"].Int(), 1);
  EXPECT_EQ(conflict["r"].Int(), 3);
  EXPECT_EQ(conflict["n"].Int(), 1);
  ASSERT_EQ(conflict["sides"].items.size(), 2u);
  EXPECT_EQ(conflict["sides"][0].items.size(), 2u);
  EXPECT_EQ(conflict["sides"][0][1].Int(), 2);
  EXPECT_EQ(conflict["sides"][1][0].Int(), 0);
  const JsonValue& unsound = disk["unsound"][0];
  EXPECT_EQ(unsound["track"].Int(), 23);
  EXPECT_EQ(unsound["status"]["code"].Str(), "data_crc_error");
  EXPECT_EQ(unsound["status"]["byte"].Int(), 0xB0);
  EXPECT_EQ(unsound["files"][0].Str(), "MAIN");
  EXPECT_EQ(disk["missing"][0]["track"].Int(), 14);
  EXPECT_EQ(disk["missing"][0]["r"].Int(), 6);
  EXPECT_EQ(disk["missing"][0]["files"][0].Str(), "OP");
  ASSERT_EQ(disk["reread"].items.size(), 2u);
  EXPECT_EQ(disk["reread"][1]["cylinder"].Int(), 11);
  EXPECT_EQ(disk["reread"][1]["head"].Int(), 1);
  const std::vector<std::string> names = {"DRIVER", "MAIN", "OP", "ED"};
  const std::vector<bool> whole = {true, false, false, true};
  ASSERT_EQ(disk["files"].items.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(disk["files"][i]["file"].Str(), names[i]);
    EXPECT_TRUE(disk["files"][i]["written"].boolean);
    EXPECT_EQ(disk["files"][i]["whole"].boolean, whole[i]) << names[i];
  }
}

// One dump alone is converted: d88cut cuts the same from the D88 file as
// from the dump, and an image of no disk of the set is passed over.
TEST_F(MergeTest, OneDumpConverts) {
  const Image a = expected::Whole2D(expected::DiskA());
  Image damaged = expected::DiskA();
  expected::Damage(damaged);
  const struct {
    const char* name;
    Bytes bytes;
    bool sameLines;  // what d88cut prints of the dump, it prints of the D88 file
  } cases[] = {
      {"disk.2d", d88test::BuildRaw2D(a), true},
      {"disk.imd", d88test::ImageDiskOf(expected::DiskB()).Build(), true},
      // An unsound sector goes out marked bad, which d88cut names besides.
      {"damaged.d88", d88test::BuildFile({damaged}), false},
      {"with-other.d88", d88test::BuildFile({expected::DiskA(), expected::PlainDisk()}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.bytes);
    const ChildOutcome merged = Merge({"-o", "out.d88", c.name});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    EXPECT_TRUE(merged.out.starts_with("out.d88: 1 image\n")) << merged.out;
    EXPECT_EQ(merged.out.find("passed over: with-other.d88 #1\n") != std::string::npos,
              std::string(c.name) == "with-other.d88")
        << merged.out;
    const Cut fromDump = CutFile(work_ / c.name);
    const Cut fromMerged = CutFile(work_ / "out.d88");
    EXPECT_EQ(fromMerged.outcome.out, fromDump.outcome.out);
    if (c.sameLines) {
      EXPECT_EQ(fromMerged.outcome.err, fromDump.outcome.err);
    }
    EXPECT_TRUE(fromMerged.files == fromDump.files);
  }
}

// Debian's mame-tools has floptool, whose D88 reader is an emulator's: it
// reads the merged file of damaged dumps, and a converted raw 2D image, as
// the sound disk's 327,680 bytes.
TEST_F(MergeTest, AnEmulatorsFloppyToolReadsTheMergedDisk) {
  std::string floptool;
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/usr/games"}) {
    if (access((std::string(folder) + "/floptool").c_str(), X_OK) == 0) {
      floptool = std::string(folder) + "/floptool";
    }
  }
  if (floptool.empty()) GTEST_SKIP() << "floptool (Debian's mame-tools) is not installed";
  const Image a = expected::Whole2D(expected::DiskA());
  const Bytes sound = d88test::BuildRaw2D(a);
  Write("sound.2d", sound);
  // Each sector is sound in one dump at least; the second's boot sector
  // bears no mark, but it is a dump of the same disk.
  Write("d1.d88", d88test::BuildFile({Without(Bad(a, 23, 5), 60, 3)}));
  Write("d2.d88", d88test::BuildFile({Bad(Filled(a, 60, 3), 0, 1, 0xA0)}));
  Write("d3.d88", d88test::BuildFile({Bad(a, 70, 1, 0xF0)}));
  const struct {
    const char* label;
    std::vector<std::string> dumps;
  } cases[] = {
      {"merged damaged dumps", {"d1.d88", "d2.d88", "d3.d88"}},
      {"a converted raw 2D image", {"sound.2d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(work_ / "out.2d");
    std::vector<std::string> arguments = {"-o", "out.d88"};
    arguments.insert(arguments.end(), c.dumps.begin(), c.dumps.end());
    const ChildOutcome merged = Merge(arguments);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(
        merged.out.ends_with("  DRIVER whole  MAIN whole  OP whole  ED whole\n"
                             "4 of the six files whole\n"))
        << merged.out;
    ChildOptions options;
    options.workDir = work_.path();
    const ChildOutcome converted = d88test::RunChild(
        floptool, {"floptool", "flopconvert", "d88", "2d", "out.d88", "out.2d"}, options);
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    EXPECT_TRUE(d88test::ReadFile(work_ / "out.2d") == sound) << "not the disk's 327,680 bytes";
  }
}

// What is wrong with the command line or the files: one line, status 1,
// and the folder left as it was: no output, no temporary file, an existing
// output unchanged.
TEST_F(MergeTest, RefusalsLeaveEverythingAsItWas) {
  const Bytes a = d88test::BuildFile({expected::DiskA()});
  const Bytes old = {'o', 'l', 'd'};
  Write("a.d88", a);
  Write("b.d88", a);
  Write("out.d88", old);
  Write("zeros.d88", Bytes(4096, 0));
  fs::create_hard_link(work_ / "a.d88", work_ / "link.d88");
  fs::create_directory(work_ / "folder");
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {"no dump", {"-o", "new.d88"}, "d88merge: no DUMP is given\n" + std::string(kUsage)},
      {"no output", {"a.d88"}, "d88merge: no output is given (-o OUT.d88)\n" + std::string(kUsage)},
      {"-o without a file",
       {"a.d88", "-o"},
       "d88merge: option '-o' needs a file\n" + std::string(kUsage)},
      {"two outputs",
       {"-o", "new.d88", "-onew2.d88", "a.d88"},
       "d88merge: more than one output is given\n" + std::string(kUsage)},
      {"standard output as the output",
       {"-o", "-", "a.d88"},
       "d88merge: the output must be a file: '-'\n" + std::string(kUsage)},
      {"an unknown option",
       {"--map", "-o", "new.d88", "a.d88"},
       "d88merge: unknown option '--map'\n" + std::string(kUsage)},
      {"standard input twice",
       {"-o", "new.d88", "-", "-"},
       "d88merge: standard input (-) is given twice\n" + std::string(kUsage)},
      {"a dump that cannot be opened",
       {"-o", "new.d88", "a.d88", "missing.d88", "folder"},
       "d88merge: missing.d88: No such file or directory\nd88merge: folder: Is a directory\n"},
      {"a dump given twice",
       {"-o", "new.d88", "a.d88", "./a.d88"},
       "d88merge: ./a.d88: the same file as a.d88: each dump is given once\n"},
      {"a dump given twice by another name",
       {"-o", "new.d88", "a.d88", "b.d88", "link.d88"},
       "d88merge: link.d88: the same file as a.d88: each dump is given once\n"},
      {"the output is a dump",
       {"-o", "out.d88", "a.d88", "out.d88"},
       "d88merge: out.d88: the output is the dump out.d88: name another file\n"},
      {"the output is a dump by another name",
       {"-o", "link.d88", "a.d88"},
       "d88merge: link.d88: the output is the dump a.d88: name another file\n"},
      {"no D88 file",
       {"-o", "out.d88", "a.d88", "zeros.d88"},
       "d88merge: zeros.d88: not a D88 file: it does not start with the header of a D88 disk "
       "image\n"},
      {"the output is a folder", {"-o", "folder", "a.d88"}, "d88merge: folder: Is a directory\n"},
      {"the output's folder is missing",
       {"-o", "nowhere/new.d88", "a.d88"},
       "d88merge: nowhere/new.d88: No such file or directory\n"},
  };
  const std::set<std::string> before = d88test::ListDirectory(work_.path());
  const auto expectRefused = [&](const ChildOutcome& outcome, const std::string& err) {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(d88test::ListDirectory(work_.path()), before);
    EXPECT_EQ(d88test::ReadFile(work_ / "out.d88"), old);
    EXPECT_TRUE(fs::is_empty(work_ / "folder"));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectRefused(Merge(c.arguments), c.err);
  }
  // The output cannot be written whole: the file size limit stops it.
  ChildOptions limited;
  limited.fileSizeLimit = 100000;
  expectRefused(Merge({"-o", "out.d88", "a.d88"}, limited),
                "d88merge: out.d88: " + std::string(std::strerror(EFBIG)) + "\n");
}

// A standard input redirected from the output, or from a dump also named,
// is refused as a path would be.
TEST_F(MergeTest, StandardInputIsKnownByWhatItIs) {
  Write("a.d88", d88test::BuildFile({expected::DiskA()}));
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {"the output",
       {"-o", "a.d88", "-"},
       "d88merge: a.d88: the output is the dump -: name another file\n"},
      {"a dump",
       {"-o", "new.d88", "a.d88", "-"},
       "d88merge: -: the same file as a.d88: each dump is given once\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const int in = ::open((work_ / "a.d88").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    ChildOptions options;
    options.standardInput = in;
    const ChildOutcome outcome = Merge(c.arguments, options);
    ::close(in);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(d88test::ListDirectory(work_.path()), std::set<std::string>{"a.d88"});
  }
}

// Hostile dumps: a file whose every track the cut reads is one shared track
// of 65535 records is converted, and with dumps whose records add up to more
// than a track holds, refused with a line.
TEST_F(MergeTest, HostileDumpsGetALineAndNoCrash) {
  ChildOptions options;
  options.workDir = work_.path();
  const ChildOutcome made =
      d88test::RunChild(D88GEN_PATH, {D88GEN_PATH, "hostile", "hostile.d88"}, options);
  ASSERT_EQ(made.status, 0) << made.err;
  Write("a.d88", d88test::BuildFile({expected::DiskA()}));

  // The records no cut asks for, which hold no data, stay unsound, each
  // track's in one line.
  const ChildOutcome alone = Merge({"-o", "out.d88", "hostile.d88"});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_NE(alone.out.find("\n  unsound: track 23 sector C255 H0 R1 N1: data CRC error, 65458 "
                           "records\n"),
            std::string::npos)
      << alone.out;
  EXPECT_TRUE(
      alone.out.ends_with("  DRIVER whole  MAIN whole  OP whole  ED whole\n"
                          "4 of the six files whole\n"))
      << alone.out;
  const Cut cut = CutFile(work_ / "out.d88");
  EXPECT_EQ(cut.outcome.out, expected::DiskAOutput());
  EXPECT_TRUE(cut.files == expected::AllFiles(expected::kDiskAFiles));

  fs::remove(work_ / "out.d88");
  const ChildOutcome withOther = Merge({"-o", "out.d88", "hostile.d88", "a.d88"});
  EXPECT_EQ(withOther.status, 1);
  EXPECT_EQ(withOther.out, "");
  EXPECT_EQ(withOther.err,
            "d88merge: out.d88: track 0 of the dumps holds more sector records than a D88 track "
            "can\n");
  EXPECT_EQ(d88test::ListDirectory(work_.path()), (std::set<std::string>{"a.d88", "hostile.d88"}));
}

// Whether the process sleeps in a terminal's read.
bool WaitsInRead(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(file, where);
  if (where.empty() || where == "0") {
    // Not told: give it time.
    usleep(500000);
    return true;
  }
  return where == "wait_woken" || where == "n_tty_read";
}

// A dump whose reads fail past its first 100000 bytes, as a failing disk
// fails them: a pseudo-terminal whose other end closes while d88merge waits
// in a read of it (EIO). What lies past the failure counts as missing from
// that dump, the other dump gives it, the merged file is written, and the
// status is 1.
TEST_F(MergeTest, AReadErrorCostsWhatLiesPastIt) {
  // Not inherited by the child, which would hold it open.
  const int leader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(leader, 0);
  ASSERT_EQ(::grantpt(leader), 0);
  ASSERT_EQ(::unlockpt(leader), 0);
  const std::string follower = ::ptsname(leader);
  {
    const int raw = ::open(follower.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(raw, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(raw, &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(raw, TCSANOW, &mode), 0);
    ::close(raw);
  }
  // Track 3 lies within the bytes the terminal gives, track 23 past them.
  Write("a.d88", d88test::BuildFile({Bad(Bad(expected::DiskA(), 3, 5), 23, 5)}));
  const Bytes sound = d88test::BuildFile({expected::DiskA()});
  ChildOptions options;
  options.workDir = work_.path();
  d88test::ChildProcess child(D88MERGE_PATH, {D88MERGE_PATH, "-o", "out.d88", "a.d88", follower},
                              options);
  const std::size_t given = 100000;
  for (std::size_t done = 0; done < given;) {
    const ssize_t written = ::write(leader, sound.data() + done, given - done);
    ASSERT_GT(written, 0);
    done += static_cast<std::size_t>(written);
  }
  // A read that starts after the close sees the end of the file instead.
  for (int i = 0; i < 3000 && !child.Ended() && !WaitsInRead(child.pid()); ++i) usleep(10000);
  ::close(leader);
  const ChildOutcome outcome = child.Wait();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.err.starts_with("d88merge: " + follower + ": read error at offset "))
      << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with(": " + std::string(std::strerror(EIO)) + "\n")) << outcome.err;
  EXPECT_NE(outcome.out.find("  unsound: track 23 sector 5 (MAIN): data CRC error\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("  read again: cylinder 11 head 1\n"), std::string::npos)
      << outcome.out;
}

// Files dropped onto d88merge.exe in Explorer: merged.d88 goes beside the
// first, wherever the program runs, and the window waits for Enter; started
// without a file, it says how to use it. (Forced here: Explorer is
// Windows's.)
TEST_F(MergeTest, FromExplorerTheOutputGoesBesideTheFirstDump) {
  fs::create_directory(work_ / "disks");
  fs::create_directory(work_ / "elsewhere");
  Write("disks/a.d88", d88test::BuildFile({Bad(expected::DiskA(), 23, 5)}));
  Write("disks/b.d88", d88test::BuildFile({expected::DiskA()}));
  const fs::path disks = fs::canonical(work_ / "disks");
  ChildOptions options;
  options.workDir = work_ / "elsewhere";
  options.addedEnvironment = {"D88CUT_TEST_EXPLORER=1"};

  d88test::PipeFeeder enter({'\n'});
  options.standardInput = enter.readEnd();
  const ChildOutcome dropped =
      Merge({(disks / "a.d88").string(), (disks / "b.d88").string()}, options);
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(dropped.err, "d88merge: the merged disk goes into " + (disks / "merged.d88").string() +
                             "\nPress Enter to close this window.\n");
  EXPECT_TRUE(dropped.out.ends_with("4 of the six files whole\n")) << dropped.out;
  EXPECT_EQ(d88test::ListDirectory(disks), (std::set<std::string>{"a.d88", "b.d88", "merged.d88"}));
  EXPECT_TRUE(fs::is_empty(work_ / "elsewhere"));

  d88test::PipeFeeder enterAgain({'\n'});
  options.standardInput = enterAgain.readEnd();
  const ChildOutcome alone = Merge({}, options);
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("drop them onto\nd88merge.exe."), std::string::npos) << alone.err;
  EXPECT_TRUE(alone.err.ends_with("Press Enter to close this window.\n")) << alone.err;
}

// Interrupted while the merged file is written, into another folder than
// the current one: the temporary file goes, the output there before stays
// as it was, and the process ends by the signal.
TEST_F(MergeTest, InterruptedWriteLeavesNoTemporaryFile) {
  fs::create_directory(work_ / "out");
  const Bytes old = {'o', 'l', 'd'};
  Write("out/merged.d88", old);
  Write("a.d88", d88test::BuildFile({expected::DiskA()}));
  ChildOptions options;
  options.workDir = work_.path();
  // A sanitizer's runtime would rather come first of all libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.addedEnvironment = {
      std::string("LD_PRELOAD=") + STALL_WRITES_PATH, "D88TEST_STALL_WRITES_TO=.d88cut-",
      std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
  d88test::ChildProcess child(D88MERGE_PATH, {D88MERGE_PATH, "-o", "out/merged.d88", "a.d88"},
                              options);
  bool temporary = false;
  while (!temporary && !child.Ended()) {
    for (const std::string& name : d88test::ListDirectory(work_ / "out"))
      temporary = temporary || name.starts_with(".d88cut-");
    usleep(10000);
  }
  ASSERT_TRUE(temporary) << child.Wait().err;
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  const ChildOutcome outcome = child.Wait();
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_EQ(d88test::ListDirectory(work_ / "out"), std::set<std::string>{"merged.d88"});
  EXPECT_EQ(d88test::ReadFile(work_ / "out/merged.d88"), old);
}

TEST_F(MergeTest, HelpAndVersion) {
  const ChildOutcome version = Merge({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "d88merge " D88_VERSION "\n");
  const ChildOutcome help = Merge({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: d88merge [--json] -o OUT.d88 DUMP...\n")) << help.out;
  EXPECT_EQ(help.err, "");
}

}  // namespace
