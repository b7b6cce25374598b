// d88cut where people meet it: an image that arrives through a pipe, and
// messages written to a terminal. Runs the built tool as a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using d88test::ChildOptions;
using d88test::ChildOutcome;
using expected::Bytes;
using expected::Files;

// The Japanese lines in UTF-8, as a UTF-8 locale has them.
const std::string kDiskALineUtf8 = "Disk A を認識しました.\n";
const std::string kDiskBLineUtf8 = "Disk B を認識しました.\n";
const std::string kOpenFailedLineUtf8 = "ファイルをオープンできません.\n";

std::string WithLine(std::string output, const std::string& from, const std::string& to) {
  output.replace(output.find(from), from.size(), to);
  return output;
}

class CutIoTest : public testing::Test {
 protected:
  ChildOutcome Cut(const std::string& image, ChildOptions options = {}) {
    options.workDir = work_.path();
    return d88test::RunChild(D88CUT_PATH, {D88CUT_PATH, image}, options);
  }

  // The work directory holds exactly `files` with their bytes.
  void ExpectFiles(const Files& files) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(d88test::ReadFile(work_ / name), bytes) << name;
      names.insert(name);
    }
    EXPECT_EQ(d88test::ListDirectory(work_.path()), names);
  }

  d88test::ScratchDir work_;
  d88test::ScratchDir temporary_;  // TMPDIR of the child: must stay empty
};

// --- An image from a stream ---------------------------------------------------

const Bytes kSample = d88test::BuildFile({expected::DiskA(), expected::DiskB()});
const std::string kSampleOutput = expected::DiskAOutput() + expected::DiskBOutput();
const Files kSampleFiles = [] {
  Files files = expected::AllFiles(expected::kDiskAFiles);
  files.merge(expected::AllFiles(expected::kDiskBFiles));
  return files;
}();

std::vector<std::string> TemporaryDirIs(const fs::path& dir) { return {"TMPDIR=" + dir.string()}; }

TEST_F(CutIoTest, StreamsAreCutAsTheFileIs) {
  enum class Way { kStandardInput, kProcessSubstitution, kFifo };
  for (const Way way : {Way::kStandardInput, Way::kProcessSubstitution, Way::kFifo}) {
    SCOPED_TRACE(static_cast<int>(way));
    for (const std::string& name : d88test::ListDirectory(work_.path())) fs::remove(work_ / name);
    ChildOptions options;
    options.environment = TemporaryDirIs(temporary_.path());
    ChildOutcome outcome;
    if (way == Way::kFifo) {
      d88test::ScratchDir fifoDir;
      const d88test::FifoFeeder feeder(fifoDir / "image.fifo", kSample);
      outcome = Cut((fifoDir / "image.fifo").string(), options);
    } else {
      const d88test::PipeFeeder feeder(kSample);
      std::string path = "/dev/stdin";
      if (way == Way::kStandardInput) {
        options.standardInput = feeder.readEnd();
      } else {
        options.keepOpen = feeder.readEnd();
        path = feeder.DevFdPath();
      }
      outcome = Cut(path, options);
    }
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, kSampleOutput);
    EXPECT_EQ(outcome.err, "");
    ExpectFiles(kSampleFiles);
    EXPECT_TRUE(fs::is_empty(temporary_.path()));
  }
}

// "-" is standard input, a pipe or a file it was redirected from, and ./-
// a file called "-"; a raw 2D image is cut from either as from a file.
TEST_F(CutIoTest, DashIsStandardInput) {
  const Bytes rawA = d88test::BuildRaw2D(expected::Whole2D(expected::DiskA()));
  const Bytes rawB = d88test::BuildRaw2D(expected::Whole2D(expected::DiskB()));
  d88test::ScratchDir inputs;
  d88test::WriteFile(inputs / "a.2d", rawA);
  const Files filesA = expected::AllFiles(expected::kDiskAFiles);
  const Files filesB = expected::AllFiles(expected::kDiskBFiles);
  enum class From { kPipe, kFile };
  const struct {
    const char* label;
    const char* argument;
    Bytes piped;  // standard input, as a pipe
    From from;
    std::string out;
    Files files;
  } cases[] = {
      {"the sample through a pipe", "-", kSample, From::kPipe, kSampleOutput, kSampleFiles},
      {"a raw 2D image through a pipe", "-", rawA, From::kPipe, expected::DiskAOutput(), filesA},
      {"a raw 2D image from a file", "-", {}, From::kFile, expected::DiskAOutput(), filesA},
      {"a file called -", "./-", rawA, From::kPipe, expected::DiskBOutput(), filesB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& name : d88test::ListDirectory(work_.path())) fs::remove(work_ / name);
    if (std::string(c.argument) == "./-") d88test::WriteFile(work_ / "-", rawB);
    const d88test::PipeFeeder feeder(c.piped);
    ChildOptions options;
    options.environment = TemporaryDirIs(temporary_.path());
    options.standardInput = c.from == From::kPipe
                                ? feeder.readEnd()
                                : open((inputs / "a.2d").c_str(), O_RDONLY | O_CLOEXEC);
    const ChildOutcome outcome = Cut(c.argument, options);
    if (c.from == From::kFile) close(options.standardInput);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    Files files = c.files;
    if (std::string(c.argument) == "./-") files["-"] = rawB;
    ExpectFiles(files);
    EXPECT_TRUE(fs::is_empty(temporary_.path()));
  }
}

// Zero bytes make an image of disk size 0 with no tracks, 64 times at
// offset 0: no D88 file, and no raw 2D image, which a byte past 327,680
// shows; nothing further is ever needed.
TEST_F(CutIoTest, EndlessStreamEndsAtOnce) {
  const d88test::PipeFeeder feeder({}, /*endless=*/true);
  ChildOptions options;
  options.standardInput = feeder.readEnd();
  options.environment = TemporaryDirIs(temporary_.path());
  const ChildOutcome outcome = Cut("/dev/stdin", options);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, expected::NotD88Line("/dev/stdin"));
  ExpectFiles({});
  EXPECT_TRUE(fs::is_empty(temporary_.path()));
}

// Disk A claims to be 300 MiB long, so the next header would lie past the
// 256 MiB a stream is read: Disk A is cut, and the rest is said to be unread.
TEST_F(CutIoTest, StreamIsReadUpToItsLimit) {
  d88test::Image diskA = expected::DiskA();
  diskA.diskSize = 300 << 20;
  const d88test::PipeFeeder feeder(diskA.Build(), /*endless=*/true);
  ChildOptions options;
  options.standardInput = feeder.readEnd();
  options.environment = TemporaryDirIs(temporary_.path());
  const ChildOutcome outcome = Cut("/dev/stdin", options);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, expected::DiskAOutput());
  EXPECT_EQ(outcome.err, "d88cut: /dev/stdin: only the first 256 MiB of a stream are read\n");
  ExpectFiles(expected::AllFiles(expected::kDiskAFiles));
  EXPECT_TRUE(fs::is_empty(temporary_.path()));
}

TEST_F(CutIoTest, StreamWithoutRoomForItsCopyCannotBeOpened) {
  const fs::path missing = temporary_ / "missing";
  const d88test::PipeFeeder feeder(kSample);
  ChildOptions options;
  options.standardInput = feeder.readEnd();
  options.environment = TemporaryDirIs(missing);
  const ChildOutcome outcome = Cut("/dev/stdin", options);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, expected::kOpenFailedLine +
                             "d88cut: /dev/stdin: cannot create a temporary file in " +
                             missing.string() + ": No such file or directory\n");
  ExpectFiles({});
}

// --- Standard output that fails -------------------------------------------------

// A standard output that is closed, full or read by nobody (SIGPIPE at its
// default, as a shell leaves it) stops only its own lines: every file is cut
// as with the output open, the lines on standard error are the same, and the
// write error comes last, with status 1.
TEST_F(CutIoTest, FailingStandardOutputCutsEveryFileAndSaysSo) {
  // The damaged Disk A: lines on standard error between those on standard
  // output, each flushing it first.
  d88test::Image damaged = expected::DiskA();
  expected::Damage(damaged);
  d88test::ScratchDir inputs;
  const fs::path image = inputs / "damaged.d88";
  d88test::WriteFile(image, d88test::BuildFile({damaged, expected::DiskB()}));
  const auto cut = [&](ChildOptions options) {
    for (const std::string& name : d88test::ListDirectory(work_.path())) fs::remove(work_ / name);
    options.defaultSigpipe = true;
    return Cut(image.string(), options);
  };
  const ChildOutcome open = cut({});
  ASSERT_EQ(open.status, 0);
  ASSERT_NE(open.err, "");
  Files files;
  for (const std::string& name : d88test::ListDirectory(work_.path()))
    files[name] = d88test::ReadFile(work_ / name);
  ASSERT_EQ(files.size(), 6u);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);  // as `| head -c0` leaves it once it has gone
  const struct {
    const char* label;
    int standardOutput;
    std::string reason;
  } cases[] = {
      {"a full disk", full, "No space left on device"},
      {"a pipe nobody reads", ends[1], "Broken pipe"},
      {"closed", d88test::kClosedOutput, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildOptions options;
    options.standardOutput = c.standardOutput;
    const ChildOutcome outcome = cut(options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, open.err + "d88cut: write error: " + c.reason + "\n");
    ExpectFiles(files);
  }
  close(full);
  close(ends[1]);
}

// --- Interrupted while a file is written -------------------------------------------

// Whether a temporary file of d88cut's is in `dir`, waiting for one to
// appear as long as `child` runs.
bool AwaitTemporaryFile(const fs::path& dir, d88test::ChildProcess& child) {
  for (;;) {
    for (const std::string& name : d88test::ListDirectory(dir)) {
      if (name.rfind(".d88cut-", 0) == 0) return true;
    }
    if (child.Ended()) return false;
    usleep(10000);
  }
}

// d88cut interrupted while it writes DRIVER, whose write stalls: the
// temporary file is removed, the DRIVER there before is left as it was, and
// the process ends by the signal, as it would have without a handler: every
// signal whose default ends a process and that others send. A signal the
// program was started with ignored (nohup) stays ignored.
TEST_F(CutIoTest, InterruptedWriteLeavesNoTemporaryFile) {
  // SIGQUIT and SIGXCPU end a process with a core dump, which would land
  // among the files.
  struct rlimit core {};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  const rlim_t coreBefore = core.rlim_cur;
  core.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
  d88test::ScratchDir inputs;
  const fs::path image = inputs / "sample.d88";
  d88test::WriteFile(image, kSample);
  const Bytes oldDriver = {'o', 'l', 'd'};
  const struct {
    const char* label;
    int signal;
    std::vector<int> ignored;
  } cases[] = {
      {"SIGINT", SIGINT, {}},
      {"SIGTERM", SIGTERM, {}},
      {"SIGHUP", SIGHUP, {}},
      {"SIGQUIT (Ctrl+\\)", SIGQUIT, {}},
      {"SIGALRM", SIGALRM, {}},
      {"SIGUSR1", SIGUSR1, {}},
      {"SIGUSR2", SIGUSR2, {}},
      {"SIGXCPU", SIGXCPU, {}},
      {"SIGVTALRM", SIGVTALRM, {}},
      {"SIGPROF", SIGPROF, {}},
      {"SIGHUP ignored, then SIGTERM", SIGTERM, {SIGHUP}},
      {"SIGQUIT and SIGUSR1 ignored, then SIGINT", SIGINT, {SIGQUIT, SIGUSR1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& name : d88test::ListDirectory(work_.path())) fs::remove(work_ / name);
    d88test::WriteFile(work_ / "DRIVER", oldDriver);
    ChildOptions options;
    options.workDir = work_.path();
    // A sanitizer's runtime would rather come first of all libraries.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.addedEnvironment = {
        std::string("LD_PRELOAD=") + STALL_WRITES_PATH, "D88TEST_STALL_WRITES_TO=.d88cut-",
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    options.ignoredSignals = c.ignored;
    d88test::ChildProcess child(D88CUT_PATH, {D88CUT_PATH, image.string()}, options);
    if (!AwaitTemporaryFile(work_.path(), child)) {
      ADD_FAILURE() << "no temporary file: " << testing::PrintToString(child.Wait().err);
      continue;
    }
    for (const int ignored : c.ignored) {
      ASSERT_EQ(kill(child.pid(), ignored), 0);
      // Nothing comes of it: the write still stalls.
      usleep(100000);
      EXPECT_FALSE(child.Ended());
    }
    ASSERT_EQ(kill(child.pid(), c.signal), 0);
    const ChildOutcome outcome = child.Wait();
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.signal, c.signal);
    EXPECT_EQ(outcome.err, "");
    ExpectFiles({{"DRIVER", oldDriver}});
  }
  core.rlim_cur = coreBefore;
  setrlimit(RLIMIT_CORE, &core);
}

// --- Messages on a terminal -----------------------------------------------------

struct TerminalCase {
  const char* label;
  std::vector<std::string> environment;
  bool stdoutIsTerminal;
  bool stderrIsTerminal;
  const char* image;  // in the work directory
  std::string out;
  std::string err;
};

// The Japanese lines are in the locale's character set, into a pipe as
// onto a terminal: UTF-8 under a UTF-8 locale, Shift_JIS in the C locale.
TEST_F(CutIoTest, JapaneseLinesFollowTheLocale) {
  d88test::WriteFile(work_ / "sample.d88", kSample);
  const std::string utf8Output =
      WithLine(WithLine(kSampleOutput, expected::kDiskALine, kDiskALineUtf8), expected::kDiskBLine,
               kDiskBLineUtf8);
  const std::string missingUtf8 =
      kOpenFailedLineUtf8 + "d88cut: missing.d88: No such file or directory\n";
  const TerminalCase cases[] = {
      {"UTF-8 terminals", {"LANG=C.UTF-8"}, true, true, "sample.d88", utf8Output, ""},
      {"LC_ALL wins over LANG",
       {"LANG=C", "LC_ALL=C.UTF-8"},
       true,
       true,
       "sample.d88",
       utf8Output,
       ""},
      {"ASCII terminals", {"LANG=C"}, true, true, "sample.d88", kSampleOutput, ""},
      {"no locale at all", {}, true, true, "sample.d88", kSampleOutput, ""},
      {"a pipe in a UTF-8 locale", {"LANG=C.UTF-8"}, false, true, "sample.d88", utf8Output, ""},
      {"a pipe in the C locale", {"LANG=C"}, false, false, "sample.d88", kSampleOutput, ""},
      {"the error on a UTF-8 terminal",
       {"LANG=C.UTF-8"},
       false,
       true,
       "missing.d88",
       "",
       missingUtf8},
      {"the error into a file in a UTF-8 locale",
       {"LANG=C.UTF-8"},
       true,
       false,
       "missing.d88",
       "",
       missingUtf8},
      {"the error into a file in the C locale",
       {"LANG=C"},
       true,
       false,
       "missing.d88",
       "",
       expected::OpenFailedLines("missing.d88", "No such file or directory")},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.label);
    ChildOptions options;
    options.environment = c.environment;
    options.stdoutIsTerminal = c.stdoutIsTerminal;
    options.stderrIsTerminal = c.stderrIsTerminal;
    const ChildOutcome outcome = Cut(c.image, options);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
}

// A path echoed in a line of d88cut's own cannot move the terminal: on a
// terminal its control bytes are escaped, elsewhere they pass as they are.
TEST_F(CutIoTest, EchoedPathsCannotControlTheTerminal) {
  const std::string name = "f\x1B]0;PWNED\x07\x1B[2J";
  const std::string shown = "f\\x1B]0;PWNED\\x07\\x1B[2J";
  const fs::path missing = temporary_ / "missing";
  const struct {
    const char* label;
    bool stderrIsTerminal;
    std::string openFailed;
    std::string path;
  } cases[] = {
      {"onto a terminal", true, kOpenFailedLineUtf8, shown},
      {"into a file", false, kOpenFailedLineUtf8, name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    d88test::ScratchDir fifoDir;
    const fs::path fifo = fifoDir / name;
    const d88test::FifoFeeder feeder(fifo, kSample);
    ChildOptions options;
    options.environment = TemporaryDirIs(missing);
    options.environment->push_back("LANG=C.UTF-8");
    options.stderrIsTerminal = c.stderrIsTerminal;
    const ChildOutcome outcome = Cut(fifo.string(), options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.openFailed + "d88cut: " + (fifoDir / "").string() + c.path +
                               ": cannot create a temporary file in " + missing.string() +
                               ": No such file or directory\n");
  }
}

// So is the program's name in the usage line, which its caller chose.
TEST_F(CutIoTest, ProgramNameCannotControlTheTerminal) {
  const std::string name =
      "d88\x1B]0;PWNED\x07"
      "cut\xC2\x9B"
      "2J";
  const struct {
    const char* label;
    bool stderrIsTerminal;
    std::string usage;
  } cases[] = {
      {"onto a terminal", true, "Usage: d88\\x1B]0;PWNED\\x07cut\\xC2\\x9B2J [d88file]\n"},
      {"into a file", false, "Usage: " + name + " [d88file]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildOptions options;
    options.workDir = work_.path();
    options.environment = {"LANG=C.UTF-8"};
    options.stderrIsTerminal = c.stderrIsTerminal;
    const ChildOutcome outcome = d88test::RunChild(D88CUT_PATH, {name}, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.usage);
  }
}

}  // namespace
