// The file written all or nothing on POSIX: mkstemp beside the output name,
// rename over it, and signal handlers that remove the temporary file.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "port/atomic_file.h"
#include "port/system_error.h"

namespace port {
namespace {

// Replaced by mkstemp with characters that make the name unique.
constexpr char kUniqueSuffix[] = "XXXXXX";

// A new file gets this mode less the umask, as with any file the user creates.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
// What a replaced file's mode passes on: its permissions, without set-user-ID,
// set-group-ID or sticky bits, which the file's owner may not have given.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

mode_t CurrentUmask() {
  // Reading the umask means setting it; the tool is single-threaded.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The mode for the file that becomes `name`: that of the regular file it
// replaces, else the usual one. A symbolic link is replaced, not followed.
mode_t ModeFor(const char* name) {
  struct stat existing {};
  if (::lstat(name, &existing) == 0 && S_ISREG(existing.st_mode)) {
    return existing.st_mode & kPermissionBits;
  }
  return kNewFileMode & ~CurrentUmask();
}

// The signals that end a process that others stop, at their default action:
// the temporary file is removed before the process ends by one of them.
// Those a fault of the process's own raises (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGSYS, SIGTRAP) are left to end it at once.
constexpr int kInterrupts[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,   SIGUSR1,
    SIGUSR2,   SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The name of the temporary file that exists, for the handler, and whether
// one does. Both change only while the signals are held, so the handler
// never sees a name half made, or one already moved into place.
char gTemporaryName[sizeof kTemporaryPrefix + sizeof kUniqueSuffix - 1];
volatile sig_atomic_t gTemporaryExists = 0;

extern "C" void RemoveTemporaryAndEnd(int number) {
  if (gTemporaryExists != 0) ::unlink(gTemporaryName);
  // The signal's own end, with its default action: it comes again once the
  // handler returns.
  ::signal(number, SIG_DFL);
  ::raise(number);
}

sigset_t InterruptSet() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int number : kInterrupts) sigaddset(&interrupts, number);
  return interrupts;
}

// Holds the signals for as long as it lives.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    const sigset_t interrupts = InterruptSet();
    sigprocmask(SIG_BLOCK, &interrupts, &previous_);
  }
  ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

void RemoveTemporary(const std::string& path) {
  const InterruptsHeld held;
  ::unlink(path.c_str());
  gTemporaryExists = 0;
}

bool CreateTemporary(mode_t mode, std::string& path, int& handle, d88::SystemError& error) {
  std::string pattern = std::string(kTemporaryPrefix) + kUniqueSuffix;
  static_assert(sizeof gTemporaryName == sizeof kTemporaryPrefix + sizeof kUniqueSuffix - 1);
  {
    const InterruptsHeld held;
    handle = ::mkstemp(pattern.data());
    if (handle < 0) {
      error = SystemErrorFromErrno(errno);
      return false;
    }
    std::memcpy(gTemporaryName, pattern.c_str(), pattern.size() + 1);
    gTemporaryExists = 1;
  }
  // mkstemp makes the file private to its owner. The descriptor is open for
  // writing whatever the mode says.
  if (::fchmod(handle, mode) != 0) {
    error = SystemErrorFromErrno(errno);
    ::close(handle);
    RemoveTemporary(pattern);
    return false;
  }
  path = pattern;
  return true;
}

bool WriteAll(int handle, const std::uint8_t* data, std::size_t size, d88::SystemError& error) {
  while (size > 0) {
    const ssize_t written = ::write(handle, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that makes no progress would loop for ever.
      error = SystemErrorFromErrno(written < 0 ? errno : EIO);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseFile(int handle, d88::SystemError& error) {
  // Not retried on EINTR: the descriptor is gone either way.
  if (::close(handle) == 0) return true;
  error = SystemErrorFromErrno(errno);
  return false;
}

bool MoveOver(const std::string& from, const char* to, d88::SystemError& error) {
  const InterruptsHeld held;
  if (::rename(from.c_str(), to) != 0) {
    error = SystemErrorFromErrno(errno);
    return false;
  }
  gTemporaryExists = 0;
  return true;
}

}  // namespace

bool WriteAtomically(const char* name, const std::uint8_t* data, std::size_t size,
                     d88::SystemError& error) {
  std::string temporary;
  int handle = -1;
  if (!CreateTemporary(ModeFor(name), temporary, handle, error)) return false;

  bool ok = WriteAll(handle, data, size, error);
  // Closed in any case; a failing close after good writes can mean lost data.
  d88::SystemError closeError;
  if (!CloseFile(handle, closeError) && ok) {
    ok = false;
    error = closeError;
  }
  if (ok && MoveOver(temporary, name, error)) return true;
  RemoveTemporary(temporary);
  return false;
}

void RemoveTemporaryFileOnInterrupt() {
  struct sigaction handler {};
  handler.sa_handler = RemoveTemporaryAndEnd;
  handler.sa_mask = InterruptSet();
  for (const int number : kInterrupts) {
    // A signal the program was started with ignored (nohup), or chose to
    // ignore, stays ignored.
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &handler, nullptr);
  }
}

}  // namespace port
