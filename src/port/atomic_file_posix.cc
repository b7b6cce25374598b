// The file written all or nothing on POSIX: mkstemp beside the output name,
// rename over it, and signal handlers that remove the temporary file.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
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

// The path of the temporary file that exists, for the handler, and whether
// one does. Both change only while the signals are held, so the handler
// never sees a path half made, or one already moved into place. The system
// takes no longer path than PATH_MAX, so none that mkstemp made is longer.
char gTemporaryName[PATH_MAX];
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

// The temporary file's pattern for `name`: in the folder of the name, which
// is the current one for a name without a slash.
std::string PatternFor(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return folder + kTemporaryPrefix + kUniqueSuffix;
}

bool CreateTemporary(const std::string& name, mode_t mode, std::string& path, int& handle,
                     d88::SystemError& error) {
  std::string pattern = PatternFor(name);
  if (pattern.size() >= sizeof gTemporaryName) {
    error = SystemErrorFromErrno(ENAMETOOLONG);
    return false;
  }
  {
    const InterruptsHeld held;
    if (gTemporaryExists != 0) {
      // The handlers know one temporary file.
      error = SystemErrorFromErrno(EBUSY);
      return false;
    }
    // Opened for reading too, so that it can be looked at before it is put
    // in place.
    handle = ::mkostemp(pattern.data(), O_CLOEXEC);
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

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Create(const std::string& name, d88::SystemError& error) {
  Discard();
  size_ = 0;
  position_ = 0;
  if (!CreateTemporary(name, ModeFor(name.c_str()), temporary_, handle_, error)) {
    handle_ = -1;
    return false;
  }
  name_ = name;
  return true;
}

bool AtomicFile::WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
                         d88::SystemError& error) {
  if (handle_ < 0 || offset < 0 || length < 0) {
    error = SystemErrorFromErrno(EBADF);
    return false;
  }
  // Written with write(), each piece where the last one ended but for a
  // header written again: one file position, as a stream of writes has.
  if (offset != position_ && ::lseek(handle_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = SystemErrorFromErrno(errno);
    return false;
  }
  position_ = -1;
  if (!WriteAll(handle_, data, static_cast<std::size_t>(length), error)) return false;
  position_ = offset + length;
  size_ = std::max(size_, position_);
  return true;
}

std::int32_t AtomicFile::ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                                d88::SystemError& error) {
  if (handle_ < 0) {
    error = SystemErrorFromErrno(EBADF);
    return d88::kReadError;
  }
  for (;;) {
    const ssize_t got =
        ::pread(handle_, dest, static_cast<std::size_t>(length), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = SystemErrorFromErrno(errno);
      return d88::kReadError;
    }
    return static_cast<std::int32_t>(got);
  }
}

bool AtomicFile::Commit(d88::SystemError& error) {
  if (handle_ < 0) {
    error = SystemErrorFromErrno(EBADF);
    return false;
  }
  // Closed in any case; a failing close after good writes can mean lost data.
  const bool closed = CloseFile(handle_, error);
  handle_ = -1;
  if (closed && MoveOver(temporary_, name_.c_str(), error)) {
    temporary_.clear();
    return true;
  }
  Discard();
  return false;
}

void AtomicFile::Discard() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  if (!temporary_.empty()) RemoveTemporary(temporary_);
  temporary_.clear();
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
