/*
 * Starts built programs as child processes with fork and execve, and collects how they end. The
 * constructor prepares argv, the environment and any raw pseudo-terminals before forking. The
 * child then rewires its descriptors, signal dispositions and file size limit before exec. Wait
 * first drains pseudo-terminal output, then reaps the child, then reads any file-captured output
 * from the Capture's scratch directory. PipeFeeder and FifoFeeder supply input from background
 * threads, which their destructors unblock and join.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "support/test_files.h"

extern char** environ;

namespace d88test {
namespace {

// errno must still hold the failing call's error, so nothing may run between that call and this
// one.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A pseudo-terminal whose slave passes bytes through unchanged.
struct Terminal {
  int master = -1;
  int slave = -1;
};

Terminal OpenRawTerminal() {
  termios raw{};
  cfmakeraw(&raw);
  Terminal terminal;
  if (openpty(&terminal.master, &terminal.slave, nullptr, &raw, nullptr) != 0) Fail("openpty");
  // Close-on-exec keeps these descriptors out of any other child. The child still gets its slave
  // through dup2 onto stdout or stderr.
  fcntl(terminal.master, F_SETFD, FD_CLOEXEC);
  fcntl(terminal.slave, F_SETFD, FD_CLOEXEC);
  return terminal;
}

// Reads every master until the child's side is closed (EIO or end).
void DrainTerminals(std::vector<std::pair<int, std::string*>> masters) {
  while (!masters.empty()) {
    std::vector<pollfd> polls;
    for (const auto& [fd, text] : masters) polls.push_back({fd, POLLIN, 0});
    // A timeout of -1 blocks until some master is readable or hung up.
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    // Walking backwards means erasing entry i leaves the indices of the entries still to visit
    // unchanged.
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = read(masters[i].first, chunk, sizeof chunk);
      if (got > 0) {
        masters[i].second->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        masters.erase(masters.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the reader has gone
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void FeedEndlessZeros(int fd) {
  static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
  for (;;) {
    const ssize_t written = write(fd, zeros.data(), zeros.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
  }
}

}  // namespace

// What a child's standard output and error go to, and the test reads.
struct ChildProcess::Capture {
  ScratchDir dir;
  std::string outPath = (dir / "stdout").string();
  std::string errPath = (dir / "stderr").string();
  Terminal outTerminal;
  Terminal errTerminal;
  bool stdoutIsTerminal = false;
  bool stderrIsTerminal = false;
  bool drained = false;  // the terminals read to their end
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& argv,
                           const ChildOptions& options)
    : capture_(std::make_unique<Capture>()) {
  // Everything the child needs is made before fork: only async-signal-safe
  // calls may come between fork and exec.
  std::vector<char*> args;
  // execve takes non-const pointers. These point into argv's strings, which outlive the exec.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Without an environment of its own the child gets the test's, in the C
  // locale: what the programs say depends on none of the tester's settings.
  std::vector<std::string> inherited;
  if (!options.environment) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      if (variable.starts_with("LANG=") || variable.starts_with("LANGUAGE=") ||
          variable.starts_with("LC_"))
        continue;
      inherited.emplace_back(variable);
    }
    inherited.emplace_back("LC_ALL=C");
    for (const std::string& added : options.addedEnvironment) {
      // The name keeps its '='. For example, "LC_ALL=C.UTF-8" gives "LC_ALL=", which removes the
      // LC_ALL=C added above without touching a variable like LC_ALLX.
      const std::string name = added.substr(0, added.find('=') + 1);
      std::erase_if(inherited,
                    [&name](const std::string& variable) { return variable.starts_with(name); });
      inherited.push_back(added);
    }
  }
  std::vector<char*> environment;
  for (const std::string& entry : options.environment ? *options.environment : inherited) {
    environment.push_back(const_cast<char*>(entry.c_str()));
  }
  environment.push_back(nullptr);
  // Neither vector changes after this point, so envp and args stay valid in the child.
  char* const* envp = environment.data();

  Capture& capture = *capture_;
  const std::string workPath = options.workDir.string();
  capture.stdoutIsTerminal = options.stdoutIsTerminal;
  capture.stderrIsTerminal = options.stderrIsTerminal;
  if (options.stdoutIsTerminal) capture.outTerminal = OpenRawTerminal();
  if (options.stderrIsTerminal) capture.errTerminal = OpenRawTerminal();

  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    // Both streams are first pointed at the capture, so the child always has a stdout and a
    // stderr. The options below may then replace them.
    const int out = options.stdoutIsTerminal
                        ? capture.outTerminal.slave
                        : open(capture.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = options.stderrIsTerminal
                        ? capture.errTerminal.slave
                        : open(capture.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
      _exit(126);
    if (options.standardOutput >= 0 && dup2(options.standardOutput, STDOUT_FILENO) < 0) _exit(126);
    // kClosedOutput is negative, so the dup2 above was skipped. The captured stdout opened earlier
    // is closed here.
    if (options.standardOutput == kClosedOutput) close(STDOUT_FILENO);
    if (options.standardInput >= 0 && dup2(options.standardInput, STDIN_FILENO) < 0) _exit(126);
    // Clearing FD_CLOEXEC lets this descriptor survive execve under its own number.
    if (options.keepOpen >= 0 && fcntl(options.keepOpen, F_SETFD, 0) != 0) _exit(126);
    if (chdir(workPath.c_str()) != 0) _exit(126);
    // The child meets a file size limit with SIGXFSZ's default disposition,
    // as from a shell: a program that does not want to be killed by it must
    // say so itself.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    if (sigaction(SIGXFSZ, &byDefault, nullptr) != 0) _exit(126);
    if (options.defaultSigpipe && sigaction(SIGPIPE, &byDefault, nullptr) != 0) _exit(126);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    for (const int number : options.ignoredSignals) {
      if (sigaction(number, &ignored, nullptr) != 0) _exit(126);
    }
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execve(program.c_str(), args.data(), envp);
    // This is reached only if execve failed. 127 tells that apart from the setup failures above,
    // which exit with 126.
    _exit(127);
  }
  pid_ = child;
  // The parent drops its slave copies so that a master reports EIO as soon as the child's copies
  // close. Otherwise the drain would never end.
  for (Terminal* terminal : {&capture.outTerminal, &capture.errTerminal}) {
    if (terminal->slave >= 0) close(terminal->slave);
  }
}

ChildProcess::~ChildProcess() {
  if (!waited_) Wait();
}

bool ChildProcess::Ended() {
  if (waited_) return true;
  pid_t done;
  // waitpid returns 0 while the child still runs, and pid_ once it has been reaped into status_.
  while ((done = waitpid(pid_, &status_, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done != pid_) return false;
  waited_ = true;
  return true;
}

ChildOutcome ChildProcess::Wait() {
  Capture& capture = *capture_;
  ChildOutcome outcome;
  // Draining comes before waitpid. A child whose writes fill the terminal's buffer would otherwise
  // block and never exit.
  if (!capture.drained) {
    std::vector<std::pair<int, std::string*>> masters;
    if (capture.stdoutIsTerminal) masters.emplace_back(capture.outTerminal.master, &outcome.out);
    if (capture.stderrIsTerminal) masters.emplace_back(capture.errTerminal.master, &outcome.err);
    DrainTerminals(masters);
    for (const auto& [fd, text] : masters) close(fd);
    capture.drained = true;
  }

  if (!waited_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
  }
  // Without a normal exit, status stays -1 and signal tells what ended the child.
  if (WIFEXITED(status_)) outcome.status = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) outcome.signal = WTERMSIG(status_);
  const auto readText = [](const std::string& path) {
    // A child that failed before opening its capture files leaves no file, and this gives empty
    // text.
    if (!std::filesystem::exists(path)) return std::string();
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  };
  if (!capture.stdoutIsTerminal) outcome.out = readText(capture.outPath);
  if (!capture.stderrIsTerminal) outcome.err = readText(capture.errPath);
  return outcome;
}

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& argv,
                      const ChildOptions& options) {
  return ChildProcess(program, argv, options).Wait();
}

PipeFeeder::PipeFeeder(std::vector<std::uint8_t> bytes, bool endless) {
  // SIGPIPE is ignored for the whole test process. A write to a pipe with no reader then fails
  // with EPIPE instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe2");
  readEnd_ = ends[0];
  const int writeEnd = ends[1];
  // The thread owns its copy of the bytes and the write end. Closing the write end is what gives
  // the reader end of file.
  writer_ = std::thread([writeEnd, endless, bytes = std::move(bytes)] {
    WriteAll(writeEnd, bytes.data(), bytes.size());
    if (endless) FeedEndlessZeros(writeEnd);
    close(writeEnd);
  });
}

PipeFeeder::~PipeFeeder() {
  // The writer of an endless stream stops once no reader is left.
  close(readEnd_);
  writer_.join();
}

FifoFeeder::FifoFeeder(const std::filesystem::path& path, std::vector<std::uint8_t> bytes)
    : path_(path) {
  signal(SIGPIPE, SIG_IGN);
  if (mkfifo(path.c_str(), 0600) != 0) Fail("mkfifo");
  writer_ = std::thread([path, bytes = std::move(bytes)] {
    // open blocks the thread until some process opens the FIFO for reading.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
    if (fd < 0) return;
    WriteAll(fd, bytes.data(), bytes.size());
    close(fd);
  });
}

FifoFeeder::~FifoFeeder() {
  // A reader of our own lets the writer go on, and then fail, even when the
  // program under test never opened the FIFO.
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
  writer_.join();
}

}  // namespace d88test
