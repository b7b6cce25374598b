// The driver and CutFile called in-process, as a fuzzer or another program
// would call them: several runs in one process, and arguments no command
// line can produce.

#include "d88cut/driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "console/messages.h"
#include "console/system_error_words.h"
#include "console/unicode_text.h"
#include "cutter/cut_images.h"
#include "d88reader/file_format.h"
#include "d88reader/memory_file.h"
#include "report/words.h"
#include "support/expected_cut.h"
#include "support/faulty_file.h"
#include "support/image_builder.h"
#include "support/image_disk_builder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using expected::Bytes;

// Stands in for standard output or standard error.
class Stream {
 public:
  Stream() : file_(std::tmpfile()) {}
  ~Stream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  std::FILE* get() const { return file_; }

  // Everything written since the last call.
  std::string Take() {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
      text.push_back(static_cast<char>(c));
    std::fclose(file_);
    file_ = std::tmpfile();
    return text;
  }

 private:
  std::FILE* file_;
};

// Runs each test inside its own scratch directory.
class InProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(out_.get(), nullptr);
    ASSERT_NE(err_.get(), nullptr);
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  int Run(const std::vector<const char*>& argv) {
    return d88cut::Run(static_cast<int>(argv.size()), argv.data(), out_.get(), err_.get());
  }

  std::set<std::string> FilesHere() const { return d88test::ListDirectory(dir_.path()); }

  d88test::ScratchDir dir_;
  fs::path previous_;
  Stream out_;
  Stream err_;
};

TEST_F(InProcessTest, UsageNamesTheToolWhenArgumentZeroIsMissing) {
  const char* const noArguments[] = {nullptr};
  const char* const emptyName[] = {"", nullptr};
  const char* const nullFile[] = {"cutter", nullptr, nullptr};
  const struct {
    const char* label;
    int argc;
    const char* const* argv;
    const char* usage;
  } cases[] = {
      {"empty vector", 0, noArguments, "Usage: d88cut [d88file]\n"},
      {"no vector", 0, nullptr, "Usage: d88cut [d88file]\n"},
      {"empty name", 1, emptyName, "Usage: d88cut [d88file]\n"},
      {"null file argument", 2, nullFile, "Usage: cutter [d88file]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(d88cut::Run(c.argc, c.argv, out_.get(), err_.get()), 1);
    EXPECT_EQ(out_.Take(), "");
    EXPECT_EQ(err_.Take(), c.usage);
  }
}

// A Disk A whose last sector read (ED's first, track 19 R1) leaves "A DISK"
// at byte 2 of the buffer for whatever run comes next.
d88test::Image DiskALeavingItsMark() {
  d88test::Image image = expected::DiskA();
  expected::PutText(expected::Record(image, 19, 1).data, expected::kMarkAPosition,
                    expected::kMarkA);
  return image;
}

TEST_F(InProcessTest, RunsRepeatedlyInOneProcess) {
  d88test::WriteFile("a.d88", d88test::BuildFile({DiskALeavingItsMark()}));
  d88test::WriteFile("b.d88", d88test::BuildFile({expected::DiskB()}));
  // Its boot sector holds only bytes 0..6, "A DIS" at 2: the "K" would have
  // to come from the previous run.
  d88test::Image shortBoot = expected::PlainDisk();
  Bytes& boot = expected::Record(shortBoot, 0, 1).data;
  expected::PutText(boot, expected::kMarkAPosition, "A DIS");
  boot.resize(expected::kMarkAPosition + expected::kMarkA.size() - 1);
  d88test::WriteFile("short.d88", d88test::BuildFile({shortBoot}));

  // In the system's words, which differ from system to system.
  d88::D88Reader missing;
  ASSERT_FALSE(missing.Open("missing.d88"));
  const struct {
    const char* file;
    int status;
    std::string out;
    std::string err;
  } runs[] = {
      {"a.d88", 0, expected::DiskAOutput(), ""},
      {"short.d88", 0, "", expected::NoImageLine("short.d88")},
      {"missing.d88", 1, "",
       expected::OpenFailedLines(
           "missing.d88",
           console::SystemErrorWords(missing.GetOpenError().system, report::EnglishWords()))},
      {"short.d88", 0, "", expected::NoImageLine("short.d88")},
      {"b.d88", 0, expected::DiskBOutput(), ""},
      {"a.d88", 0, expected::DiskAOutput(), ""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.file);
    EXPECT_EQ(Run({"d88cut", run.file}), run.status);
    EXPECT_EQ(out_.Take(), run.out);
    EXPECT_EQ(err_.Take(), run.err);
  }
  const std::set<std::string> expectedNames = {"DEMO2",  "DRIVER", "ED",    "MAIN",     "OP",
                                               "PLANET", "a.d88",  "b.d88", "short.d88"};
  EXPECT_EQ(FilesHere(), expectedNames);
  EXPECT_EQ(d88test::ReadFile("PLANET"), expected::Contents("PLANET"));
  EXPECT_EQ(d88test::ReadFile("OP"), expected::Contents("OP"));
}

// Started from Explorer, in a console of its own: d88cut says how to use it
// or where the files went, and waits for Enter before the window closes.
class ExplorerTest : public InProcessTest {
 protected:
  // Runs as Explorer starts it, with `typed` on standard input; returns the
  // status, and in `left` what of the input it did not read.
  int RunFromExplorer(const std::vector<const char*>& argv, const std::string& typed,
                      std::string& left) {
    std::FILE* in = std::tmpfile();
    std::fputs(typed.c_str(), in);
    std::rewind(in);
    console::Launch launch;
    launch.fromExplorer = true;
    launch.in = in;
    const int status =
        d88cut::Run(static_cast<int>(argv.size()), argv.data(), out_.get(), err_.get(), launch);
    left.clear();
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) left.push_back(static_cast<char>(c));
    std::fclose(in);
    return status;
  }
};

const std::string kHowTo =
    "\n"
    "To cut the files of a D88 file, drop the D88 file onto d88cut.exe in Explorer.\n"
    "The files are written into the folder the D88 file is in.\n"
    "\n"
    "In a command prompt, name the D88 file after the program:\n"
    "  d88cut.exe \"C:\\path\\disk.d88\"\n"
    "The files are then written into the current folder.\n"
    "\n";
const std::string kPressEnter = "Press Enter to close this window.\n";

TEST_F(ExplorerTest, WithoutAFileSaysHowAndWaits) {
  std::string left;
  EXPECT_EQ(RunFromExplorer({"C:\\Tools\\d88cut.exe"}, "\nmore", left), 1);
  EXPECT_EQ(out_.Take(), "");
  EXPECT_EQ(err_.Take(), "Usage: C:\\Tools\\d88cut.exe [d88file]\n" + kHowTo + kPressEnter);
  EXPECT_EQ(left, "more");
  // Several files dropped at once are no argument d88cut takes either.
  EXPECT_EQ(RunFromExplorer({"d88cut", "a.d88", "b.d88"}, "", left), 1);
  EXPECT_EQ(err_.Take(), "Usage: d88cut [d88file]\n" + kHowTo + kPressEnter);
  EXPECT_EQ(FilesHere(), std::set<std::string>{});
}

TEST_F(ExplorerTest, CutsIntoTheFolderOfTheFileAndSaysWhich) {
  fs::create_directories("disks/set");
  d88test::WriteFile("disks/set/set.d88",
                     d88test::BuildFile({expected::DiskA(), expected::DiskB()}));
  const fs::path folder = fs::current_path() / "disks" / "set";
  std::string left;
  EXPECT_EQ(RunFromExplorer({"d88cut", "disks/set/set.d88"}, "typed\nrest", left), 0);
  EXPECT_EQ(out_.Take(), expected::DiskAOutput() + expected::DiskBOutput());
  EXPECT_EQ(err_.Take(), "d88cut: the files go into " + folder.string() + "\n" + kPressEnter);
  EXPECT_EQ(left, "rest");
  EXPECT_EQ(fs::current_path(), folder);
  EXPECT_EQ(d88test::ListDirectory(folder),
            (std::set<std::string>{"DEMO2", "DRIVER", "ED", "MAIN", "OP", "PLANET", "set.d88"}));
  EXPECT_EQ(d88test::ReadFile(folder / "PLANET"), expected::Contents("PLANET"));
  EXPECT_EQ(FilesHere(), std::set<std::string>{"disks"});
}

TEST_F(ExplorerTest, AFileThatCannotBeOpenedStillWaits) {
  std::string left;
  // No Enter at all: the end of the input ends the wait.
  EXPECT_EQ(RunFromExplorer({"d88cut", "missing.d88"}, "", left), 1);
  // The file by the path it was given, which Explorer gives whole; why in
  // the system's words.
  const std::string whole = (fs::current_path() / "missing.d88").string();
  d88::D88Reader missing;
  ASSERT_FALSE(missing.Open(whole.c_str()));
  EXPECT_EQ(err_.Take(), "d88cut: the files go into " + fs::current_path().string() + "\n" +
                             expected::OpenFailedLines(
                                 whole, console::SystemErrorWords(missing.GetOpenError().system,
                                                                  report::EnglishWords())) +
                             kPressEnter);
}

#ifndef _WIN32
// The words of a Japanese user, into a file in the locale's UTF-8.
// (Windows takes the user's language from the system.)
TEST_F(ExplorerTest, InTheUsersLanguage) {
  ASSERT_TRUE(console::UseJapaneseCatalogue(D88_JA_CATALOGUE));
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  std::string left;
  const int status = RunFromExplorer({"d88cut"}, "\n", left);
  unsetenv("LC_ALL");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err_.Take(),
            "Usage: d88cut [d88file]\n\n"
            "D88 ファイルからファイルを切り出すには、エクスプローラーで D88 ファイルを\n"
            "d88cut.exe にドロップしてください。ファイルは D88 ファイルのあるフォルダに\n"
            "書き込まれます。\n\n"
            "コマンドプロンプトでは、プログラムの後に D88 ファイルを指定します:\n"
            "  d88cut.exe \"C:\\path\\disk.d88\"\n"
            "このときファイルは現在のフォルダに書き込まれます。\n\n"
            "Enter キーを押すとこのウィンドウを閉じます。\n");
}
#endif

// A dump whose drive could not read some sectors: the files are written
// from what the dump holds, standard output is what a sound disk gives, and
// standard error names the first bad sector of each file after its
// "cutting" line. A bad boot sector changes nothing.
TEST_F(InProcessTest, BadSectorsAreNamedOnStandardError) {
  d88test::Image image = expected::DiskA();
  expected::Damage(image);
  expected::Record(image, 1, 1).status = 0x50;   // DRIVER's last sector
  expected::Record(image, 20, 1).status = 0xB0;  // ED's short sector, where it stops
  d88test::WriteFile("damaged.d88", d88test::BuildFile({image}));
  EXPECT_EQ(Run({"d88cut", "damaged.d88"}), 0);
  EXPECT_EQ(out_.Take(), expected::DiskAOutput());
  EXPECT_EQ(err_.Take(),
            "d88cut: DRIVER: track 1 sector 1 is marked in the image: status 0x50\n"
            "d88cut: MAIN: track 23 sector 5 is marked in the image: data CRC error\n"
            "d88cut: OP: only 768 of 1792 bytes could be read\n"
            "d88cut: ED: track 20 sector 1 is marked in the image: data CRC error\n"
            "d88cut: ED: only 4096 of 7424 bytes could be read\n");
  EXPECT_EQ(d88test::ReadFile("DRIVER"), expected::Contents("DRIVER"));
  EXPECT_EQ(d88test::ReadFile("MAIN"), expected::Contents("MAIN"));
  const Bytes op = expected::Contents("OP");
  EXPECT_EQ(d88test::ReadFile("OP"), Bytes(op.begin(), op.begin() + 768));
  const Bytes ed = expected::Contents("ED");
  EXPECT_EQ(d88test::ReadFile("ED"), Bytes(ed.begin(), ed.begin() + 4096));
}

}  // namespace

namespace {

// File offset of the data of sector `r` of `track` of a standard image that
// starts at `imageStart`.
std::int64_t DataOffset(const d88test::Image& image, std::int64_t imageStart, int track, int r) {
  constexpr int kRecord = d88::kSectorHeaderSize + expected::kSector;
  return imageStart + image.TrackOffset(track) + (r - catalogue::kFirstSector) * kRecord +
         d88::kSectorHeaderSize;
}

std::string ReadErrorLine(std::int64_t offset) {
  return "d88cut: set.d88: read error at offset " + std::to_string(offset) + ": " +
         console::SystemErrorWords(d88test::kBadRead, report::EnglishWords()) + "\n";
}

// Runs on the two-disk set read through a file that fails on demand. A read
// error loses what lies in the bad stretch and nothing else; a file that
// needs those bytes is not written, and the status is 1.
TEST_F(InProcessTest, ReadErrorsLoseOnlyWhatTheyHit) {
  const d88test::Image diskA = expected::DiskA();
  const d88test::Image diskB = expected::DiskB();
  const Bytes set = d88test::BuildFile({diskA, diskB});
  const std::int64_t diskBStart = static_cast<std::int64_t>(diskA.Build().size());
  const std::int64_t bootA = DataOffset(diskA, 0, 0, 1);
  const std::int64_t mainSix = DataOffset(diskA, 0, 23, 6);
  const std::int64_t unused = DataOffset(diskA, 0, 22, 1);  // no run reads track 22
  // DEMO2 is the last run in the file, its second sector near the end.
  const std::int64_t demoTwo = DataOffset(diskB, diskBStart, 48, 7) + 100;

  std::vector<expected::File> filesWithoutMain = expected::kDiskAFiles;
  filesWithoutMain.erase(filesWithoutMain.begin() + 1);
  const std::string allOutput = expected::DiskAOutput() + expected::DiskBOutput();
  const struct {
    const char* label;
    d88test::Faults faults;
    std::int64_t streamFailsAt;  // >= 0: read as a stream that fails there
    int status;
    std::string out;
    std::string err;
    std::set<std::string> cut;  // files written afresh; an old MAIN stays otherwise
  } cases[] = {
      {"second image's header",
       {diskBStart, diskBStart + 16},
       -1,
       1,
       expected::DiskAOutput(),
       ReadErrorLine(diskBStart),
       {"DRIVER", "MAIN", "OP", "ED"}},
      {"boot sector",
       {bootA, bootA + 256},
       -1,
       1,
       expected::DiskBOutput(),
       ReadErrorLine(bootA),
       {"PLANET", "DEMO2"}},
      {"a cut run",
       {mainSix + 10, mainSix + 20},
       -1,
       1,
       expected::DiskOutput(expected::kDiskALine, filesWithoutMain) + expected::DiskBOutput(),
       ReadErrorLine(mainSix + 10),
       {"DRIVER", "OP", "ED", "PLANET", "DEMO2"}},
      {"a buffer fill near other runs",
       {unused, unused + 4096},
       -1,
       0,
       allOutput,
       "",
       {"DRIVER", "MAIN", "OP", "ED", "PLANET", "DEMO2"}},
      {"reads of 512 bytes at most",
       {-1, -1, 512, false},
       -1,
       0,
       allOutput,
       "",
       {"DRIVER", "MAIN", "OP", "ED", "PLANET", "DEMO2"}},
      {"a stream that breaks",
       {},
       demoTwo,
       1,
       expected::DiskAOutput() + expected::kDiskBLine + expected::CuttingLine("PLANET"),
       // Whether a third image follows cannot be known either.
       ReadErrorLine(static_cast<std::int64_t>(set.size())) + ReadErrorLine(demoTwo),
       {"DRIVER", "MAIN", "OP", "ED", "PLANET"}},
  };
  const Bytes oldMain = {'o', 'l', 'd'};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& name : FilesHere()) fs::remove(name);
    d88test::WriteFile("MAIN", oldMain);
    facts::Source source =
        c.streamFailsAt >= 0
            ? facts::Source::Stream(
                  "set.d88", std::make_unique<d88test::FaultyStream>(
                                 Bytes(set.begin(),
                                       set.begin() + static_cast<std::ptrdiff_t>(c.streamFailsAt)),
                                 true))
            : facts::Source::File("set.d88", std::make_unique<d88test::FaultyFile>(set, c.faults));
    EXPECT_EQ(cutter::CutImages(std::move(source), out_.get(), err_.get()), c.status);
    EXPECT_EQ(out_.Take(), c.out);
    EXPECT_EQ(err_.Take(), c.err);
    std::set<std::string> written = c.cut;
    written.insert("MAIN");
    EXPECT_EQ(FilesHere(), written);
    for (const std::string& name : c.cut)
      EXPECT_EQ(d88test::ReadFile(name), expected::Contents(name)) << name;
    if (!c.cut.contains("MAIN")) {
      EXPECT_EQ(d88test::ReadFile("MAIN"), oldMain);
    }
  }
}

}  // namespace

namespace {

// What one run left: its lines, status and the files it wrote.
struct RunOutcome {
  int status;
  std::string out;
  std::string err;
  expected::Files files;
  bool operator==(const RunOutcome&) const = default;
};

class RawTest : public InProcessTest {
 protected:
  // CutImages on `source`, in an emptied directory.
  RunOutcome CutFile(facts::Source source) {
    for (const std::string& name : FilesHere()) fs::remove(name);
    RunOutcome outcome;
    outcome.status = cutter::CutImages(std::move(source), out_.get(), err_.get());
    outcome.out = out_.Take();
    outcome.err = err_.Take();
    for (const std::string& name : FilesHere()) outcome.files[name] = d88test::ReadFile(name);
    return outcome;
  }

  // The same bytes as a file and as a stream, whose size is not known: one
  // outcome.
  RunOutcome Cut(const Bytes& bytes) {
    const RunOutcome asFile =
        CutFile(facts::Source::File("disk", std::make_unique<d88::MemoryFile>(bytes)));
    const RunOutcome asStream =
        CutFile(facts::Source::Stream("disk", std::make_unique<d88::MemoryStream>(bytes)));
    EXPECT_EQ(asStream, asFile) << "the stream";
    return asFile;
  }
};

void PrintTo(const RunOutcome& outcome, std::ostream* os) {
  *os << "status " << outcome.status << ", out " << testing::PrintToString(outcome.out) << ", err "
      << testing::PrintToString(outcome.err) << ", files";
  for (const auto& [name, bytes] : outcome.files)
    *os << " " << name << " (" << bytes.size() << " bytes)";
}

// d88cut cuts from a raw 2D image exactly what it cuts from the same disk as
// a D88 file: the lines, the status and the files, every case of the
// catalogue that a whole 2D disk can hold.
TEST_F(RawTest, Raw2DImagesCutAsTheSameDiskInD88) {
  d88test::Image bothMarks = expected::DiskA();
  expected::PutText(expected::Record(bothMarks, 0, 1).data, expected::kMarkBPosition,
                    expected::kMarkB);
  d88test::Image nearMiss = expected::PlainDisk();
  expected::PutText(expected::Record(nearMiss, 0, 1).data, expected::kMarkAPosition, "A DISk");
  // Disk A whose last cut sector holds its mark, and the mark of Disk B.
  d88test::Image staleMarks = expected::DiskA();
  expected::PutText(expected::Record(staleMarks, 19, 1).data, expected::kMarkBPosition,
                    expected::kMarkB);
  expected::Files staleFiles = expected::AllFiles(expected::kDiskAFiles);
  expected::PutText(staleFiles["ED"], expected::kMarkBPosition, expected::kMarkB);
  const struct {
    const char* label;
    d88test::Image disk;
    std::string out;
    expected::Files files;
  } cases[] = {
      {"Disk A", expected::DiskA(), expected::DiskAOutput(),
       expected::AllFiles(expected::kDiskAFiles)},
      {"Disk B", expected::DiskB(), expected::DiskBOutput(),
       expected::AllFiles(expected::kDiskBFiles)},
      {"both marks", bothMarks, expected::DiskAOutput(), expected::AllFiles(expected::kDiskAFiles)},
      {"a mark a byte off", nearMiss, "", {}},
      {"another disk", expected::PlainDisk(), "", {}},
      {"marks in a cut sector", staleMarks, expected::DiskAOutput(), staleFiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const d88test::Image disk = expected::Whole2D(c.disk);
    const Bytes raw = d88test::BuildRaw2D(disk);
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(d88::kRaw2DFileSize));
    const RunOutcome fromD88 = Cut(disk.Build());
    // A person who finds nothing cut is told where to look.
    const std::string err = c.out.empty() ? expected::NoImageLine("disk") : "";
    EXPECT_EQ(fromD88, (RunOutcome{0, c.out, err, c.files}));
    EXPECT_EQ(Cut(raw), fromD88);
  }
}

// What of expected::Damage an ImageDisk file holds, and the kinds of record
// only it names: deleted data, an FM track, a sector twice, an ID of
// another track, a missing sector (OP stops there), a data CRC error (MAIN
// is whole, but not sound), a sector without data (later in MAIN), deleted
// data read with an error, and sectors of one byte, which it compresses.
d88test::Image ImageDiskDamage(d88test::Image image) {
  expected::Record(image, 0, 9).deletedMark = d88::kDeletedDataMark;
  expected::Record(image, 0, 9).status = d88::kStatusDeleted;
  for (d88test::SectorRecord& record : image.tracks.at(4)->records)
    record.density = d88::kDensityFmBit;
  image.tracks.at(5)->records.push_back(expected::Record(image, 5, 3));
  expected::Record(image, 7, 1).c = 2;
  expected::Record(image, 7, 1).h = 1;
  expected::RemoveSector(image, 14, 6);
  expected::Record(image, 23, 5).status = d88::kStatusDataCrcError;
  expected::Record(image, 24, 2).status = d88::kStatusNoDataMark;
  expected::Record(image, 24, 2).data.clear();
  expected::Record(image, 24, 3).status = d88::kStatusDataCrcError;
  expected::Record(image, 24, 3).deletedMark = d88::kDeletedDataMark;
  for (const int track : {1, 20, 23}) {
    d88test::SectorRecord& record = expected::Record(image, track, 4);
    std::fill(record.data.begin(), record.data.end(), std::uint8_t{0xE5});
  }
  return image;
}

// d88cut cuts from an ImageDisk file exactly what it cuts from the same disk
// as a D88 file: the lines, the status and the files.
TEST_F(RawTest, ImageDiskFilesCutAsTheSameDiskInD88) {
  d88test::Image damagedB = ImageDiskDamage(expected::DiskB());
  expected::Record(damagedB, 0, 1).status = d88::kStatusDataCrcError;
  const struct {
    const char* label;
    d88test::Image disk;
    std::string out;  // of Disk A or Disk B whole; "" for any other
  } cases[] = {
      {"Disk A", expected::DiskA(), expected::DiskAOutput()},
      {"Disk B", expected::DiskB(), expected::DiskBOutput()},
      {"another disk", expected::PlainDisk(), ""},
      {"Disk A, damaged", ImageDiskDamage(expected::DiskA()), ""},
      {"Disk B, damaged, its boot sector read with an error", damagedB, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const RunOutcome fromD88 = Cut(c.disk.Build());
    if (!c.out.empty()) {
      EXPECT_EQ(fromD88.out, c.out);
    }
    EXPECT_EQ(Cut(d88test::ImageDiskOf(c.disk).Build()), fromD88);
    EXPECT_EQ(Cut(d88test::ImageDiskOf(c.disk, d88test::DataRate::k300Kbps, false).Build()),
              fromD88);
  }
}

// Which a file is, its bytes tell, its size among them: a D88 file of a raw
// 2D image's size is cut as D88, and a raw 2D image a sector or a byte off
// is no raw 2D image, and read as the D88 file it is not (nothing in it).
TEST_F(RawTest, TheSizeOfARaw2DImageExactly) {
  d88test::Image diskA = expected::DiskA();
  diskA.trailer.resize(static_cast<std::size_t>(d88::kRaw2DFileSize) - diskA.Build().size());
  const Bytes raw = d88test::BuildRaw2D(expected::Whole2D(expected::DiskA()));
  Bytes longer = raw;
  longer.push_back(0);
  const struct {
    const char* label;
    Bytes bytes;
    RunOutcome outcome;
  } cases[] = {
      {"Disk A as a D88 file of 327,680 bytes",
       diskA.Build(),
       {0, expected::DiskAOutput(), "", expected::AllFiles(expected::kDiskAFiles)}},
      {"a raw 2D image a sector short",
       Bytes(raw.begin(), raw.end() - 256),
       {0, "", expected::NotD88Line("disk"), {}}},
      {"a raw 2D image cut short",
       Bytes(raw.begin(), raw.begin() + 100000),
       {0, "", expected::NotD88Line("disk"), {}}},
      {"a raw 2D image a byte long", longer, {0, "", expected::NotD88Line("disk"), {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Cut(c.bytes), c.outcome);
  }
}

}  // namespace
