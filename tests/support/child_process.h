// Runs a built program as a child process for end-to-end tests (POSIX):
// in a given directory, with its standard output and error captured from
// files or from pseudo-terminals, its standard input or another descriptor
// taken from the test, and the exact exit status.

#ifndef D88_SUPPORT_CHILD_PROCESS_H_
#define D88_SUPPORT_CHILD_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace d88test {

inline constexpr int kClosedOutput = -2;

struct ChildOptions {
  std::filesystem::path workDir;
  // The child may write no file past this size. SIGXFSZ has its default
  // disposition in the child, which is killed by it unless it ignores it.
  std::optional<rlim_t> fileSizeLimit;
  int standardInput = -1;  // a descriptor that becomes the child's stdin
  // Instead of a captured stdout: a descriptor that becomes it (a pipe,
  // /dev/full), or kClosedOutput to start the child with stdout closed.
  int standardOutput = -1;
  int keepOpen = -1;  // a descriptor the child keeps under its number
  // SIGPIPE with its default disposition in the child, as a shell leaves
  // it; otherwise as the test has it (PipeFeeder ignores it).
  bool defaultSigpipe = false;
  // Signals the child starts with ignored, as nohup leaves SIGHUP.
  std::vector<int> ignoredSignals;
  // The child's whole environment; when not given, the test's own with the
  // locale set to C (LC_ALL=C, no LANG, LANGUAGE or other LC_ variable),
  // with `addedEnvironment` ("NAME=value", each in place of the test's NAME).
  std::optional<std::vector<std::string>> environment;
  std::vector<std::string> addedEnvironment;
  // Each on a pseudo-terminal of its own in raw mode, so that its bytes
  // arrive unchanged; otherwise into a file.
  bool stdoutIsTerminal = false;
  bool stderrIsTerminal = false;
};

struct ChildOutcome {
  int status = -1;  // -1 when the child did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// A child that runs while the test goes on, for a test that acts on it
// midway: signals it, or watches what it leaves in its directory.
class ChildProcess {
 public:
  // Starts `program` with exactly `argv` (argv[0] included; may be empty).
  ChildProcess(const std::string& program, const std::vector<std::string>& argv,
               const ChildOptions& options);
  // Waits for the child unless Wait did.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the child has ended, without waiting for it.
  bool Ended();
  // Waits for the child to end; what it wrote to a pseudo-terminal is read
  // meanwhile.
  ChildOutcome Wait();

 private:
  struct Capture;
  std::unique_ptr<Capture> capture_;
  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

// Runs `program` with exactly `argv` (argv[0] included; may be empty).
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& argv,
                      const ChildOptions& options);

// Feeds bytes into a pipe from a thread of its own: `bytes`, then, if
// `endless`, zero bytes until the reader goes away. The write end closes
// when the bytes are out. SIGPIPE is ignored from then on in the test.
class PipeFeeder {
 public:
  explicit PipeFeeder(std::vector<std::uint8_t> bytes, bool endless = false);
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

  // The read end, for the child; closed by the destructor.
  int readEnd() const { return readEnd_; }
  // "/dev/fd/N" for the read end, as a shell's process substitution names it.
  std::string DevFdPath() const { return "/dev/fd/" + std::to_string(readEnd_); }

 private:
  int readEnd_ = -1;
  std::thread writer_;
};

// Writes `bytes` into a FIFO that this makes at `path` once a reader opens
// it, from a thread of its own.
class FifoFeeder {
 public:
  FifoFeeder(const std::filesystem::path& path, std::vector<std::uint8_t> bytes);
  ~FifoFeeder();
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;

 private:
  std::filesystem::path path_;
  std::thread writer_;
};

}  // namespace d88test

#endif  // D88_SUPPORT_CHILD_PROCESS_H_
