#include "cut/output_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include "port/windows_text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// Replaced by the platform with characters that make the name unique.
constexpr char kUniqueSuffix[] = "XXXXXX";

std::string ErrnoReason(int error) { return std::strerror(error); }

std::string TemporaryPattern() { return std::string(kTemporaryPrefix) + kUniqueSuffix; }

// The platform's part: create a fresh temporary file, write to it, close it,
// move it over the output name, remove it. Each returns false and sets
// `reason` on failure. From its creation until it is moved or removed, the
// temporary file is removed if the process is interrupted.
#ifdef _WIN32

// _mktemp_s draws from only a few names per pattern; a name taken by another
// process is tried again.
constexpr int kCreateAttempts = 26;
// _write takes an unsigned int count.
constexpr std::size_t kLargestWrite = 1u << 30;

// Ctrl+C, Ctrl+Break and the closing of the console come to a handler on a
// thread of their own, while the main thread may be writing the temporary
// file, which it holds open and unshared. So the main thread holds this lock
// for as long as a temporary file exists; the handler says it has come and
// waits for the lock before the process ends, and the main thread, seeing it
// come, removes its temporary file instead of moving it into place and ends
// the process as the handler would have.
SRWLOCK gTemporaryLock = SRWLOCK_INIT;
volatile LONG gInterrupted = 0;

BOOL WINAPI RemoveTemporaryAndEnd(DWORD /*event*/) {
  InterlockedExchange(&gInterrupted, 1);
  AcquireSRWLockExclusive(&gTemporaryLock);
  // The next handler, the system's, ends the process; the lock stays held,
  // so no temporary file is made meanwhile.
  return FALSE;
}

// Takes the lock for a temporary file about to be made.
void HoldInterrupts() { AcquireSRWLockExclusive(&gTemporaryLock); }
void ReleaseInterrupts() { ReleaseSRWLockExclusive(&gTemporaryLock); }

bool CreateTemporaryUnguarded(std::string& path, int& handle, std::string& reason) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string pattern = TemporaryPattern();
    const errno_t named = _mktemp_s(pattern.data(), pattern.size() + 1);
    if (named != 0) {
      reason = ErrnoReason(named);
      return false;
    }
    const errno_t opened = _sopen_s(&handle, pattern.c_str(),
                                    _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (opened == 0) {
      path = pattern;
      return true;
    }
    if (opened != EEXIST) {
      reason = ErrnoReason(opened);
      return false;
    }
  }
  reason = ErrnoReason(EEXIST);
  return false;
}

bool WriteAll(int handle, const std::uint8_t* data, std::size_t size, std::string& reason) {
  while (size > 0) {
    const std::size_t chunk = size < kLargestWrite ? size : kLargestWrite;
    const int written = _write(handle, data, static_cast<unsigned>(chunk));
    if (written <= 0) {
      reason = ErrnoReason(written < 0 ? errno : ENOSPC);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseFile(int handle, std::string& reason) {
  if (_close(handle) == 0) return true;
  reason = ErrnoReason(errno);
  return false;
}

bool CreateTemporary(std::string& path, int& handle, std::string& reason) {
  HoldInterrupts();
  if (CreateTemporaryUnguarded(path, handle, reason)) return true;
  ReleaseInterrupts();
  return false;
}

void RemoveTemporary(const std::string& path) {
  _unlink(path.c_str());
  ReleaseInterrupts();
}

bool MoveOver(const std::string& from, const char* to, std::string& reason) {
  if (InterlockedCompareExchange(&gInterrupted, 0, 0) != 0) {
    // Ends the process with the lock held: the handler waits for ever.
    _unlink(from.c_str());
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  const bool moved = MoveFileExW(d88::port::ToWide(from, CP_UTF8).c_str(),
                                 d88::port::ToWide(to, CP_UTF8).c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!moved) {
    reason = d88::port::SystemMessage(GetLastError());
    return false;
  }
  ReleaseInterrupts();
  return true;
}

void InstallInterruptHandler() { SetConsoleCtrlHandler(RemoveTemporaryAndEnd, TRUE); }

#else

// A new file gets this mode less the umask, as with any file the user creates.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

mode_t CurrentUmask() {
  // Reading the umask means setting it; the tool is single-threaded.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The signals that end a program a person or the system stops: the
// temporary file is removed before the process ends by them.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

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

// Holds the signals for as long as it lives.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int number : kInterrupts) sigaddset(&interrupts, number);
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

bool CreateTemporary(std::string& path, int& handle, std::string& reason) {
  std::string pattern = TemporaryPattern();
  static_assert(sizeof gTemporaryName == sizeof kTemporaryPrefix + sizeof kUniqueSuffix - 1);
  {
    const InterruptsHeld held;
    handle = ::mkstemp(pattern.data());
    if (handle < 0) {
      reason = ErrnoReason(errno);
      return false;
    }
    std::memcpy(gTemporaryName, pattern.c_str(), pattern.size() + 1);
    gTemporaryExists = 1;
  }
  // mkstemp makes the file private to its owner.
  if (::fchmod(handle, kNewFileMode & ~CurrentUmask()) != 0) {
    reason = ErrnoReason(errno);
    ::close(handle);
    RemoveTemporary(pattern);
    return false;
  }
  path = pattern;
  return true;
}

bool WriteAll(int handle, const std::uint8_t* data, std::size_t size, std::string& reason) {
  while (size > 0) {
    const ssize_t written = ::write(handle, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that makes no progress would loop for ever.
      reason = ErrnoReason(written < 0 ? errno : EIO);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseFile(int handle, std::string& reason) {
  // Not retried on EINTR: the descriptor is gone either way.
  if (::close(handle) == 0) return true;
  reason = ErrnoReason(errno);
  return false;
}

bool MoveOver(const std::string& from, const char* to, std::string& reason) {
  const InterruptsHeld held;
  if (::rename(from.c_str(), to) != 0) {
    reason = ErrnoReason(errno);
    return false;
  }
  gTemporaryExists = 0;
  return true;
}

void InstallInterruptHandler() {
  struct sigaction handler {};
  handler.sa_handler = RemoveTemporaryAndEnd;
  sigemptyset(&handler.sa_mask);
  for (const int number : kInterrupts) sigaddset(&handler.sa_mask, number);
  for (const int number : kInterrupts) {
    // A signal the program was started with ignored (nohup) stays ignored.
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &handler, nullptr);
  }
}

#endif

}  // namespace

bool WriteOutputFile(const char* name, const std::uint8_t* data, std::size_t size,
                     std::string& reason) {
  std::string temporary;
  int handle = -1;
  if (!CreateTemporary(temporary, handle, reason)) return false;

  bool ok = WriteAll(handle, data, size, reason);
  // Closed in any case; a failing close after good writes can mean lost data.
  std::string closeReason;
  if (!CloseFile(handle, closeReason) && ok) {
    ok = false;
    reason = closeReason;
  }
  if (ok && MoveOver(temporary, name, reason)) return true;
  RemoveTemporary(temporary);
  return false;
}

void RemoveTemporaryFileOnInterrupt() { InstallInterruptHandler(); }
