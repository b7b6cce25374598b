// The file written all or nothing on Windows: an unshared temporary file
// beside the output name, MoveFileExW over it, and a console control handler
// that removes the temporary file.

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "port/atomic_file.h"
#include "port/system_error.h"
#include "port/windows_text.h"

namespace port {
namespace {

// Replaced by _mktemp_s with characters that make the name unique.
constexpr char kUniqueSuffix[] = "XXXXXX";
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

bool CreateTemporaryUnguarded(std::string& path, int& handle, d88::SystemError& error) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string pattern = std::string(kTemporaryPrefix) + kUniqueSuffix;
    const errno_t named = _mktemp_s(pattern.data(), pattern.size() + 1);
    if (named != 0) {
      error = SystemErrorFromErrno(named);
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
      error = SystemErrorFromErrno(opened);
      return false;
    }
  }
  error = SystemErrorFromErrno(EEXIST);
  return false;
}

bool CreateTemporary(std::string& path, int& handle, d88::SystemError& error) {
  HoldInterrupts();
  if (CreateTemporaryUnguarded(path, handle, error)) return true;
  ReleaseInterrupts();
  return false;
}

bool WriteAll(int handle, const std::uint8_t* data, std::size_t size, d88::SystemError& error) {
  while (size > 0) {
    const std::size_t chunk = size < kLargestWrite ? size : kLargestWrite;
    const int written = _write(handle, data, static_cast<unsigned>(chunk));
    if (written <= 0) {
      error = SystemErrorFromErrno(written < 0 ? errno : ENOSPC);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseFile(int handle, d88::SystemError& error) {
  if (_close(handle) == 0) return true;
  error = SystemErrorFromErrno(errno);
  return false;
}

void RemoveTemporary(const std::string& path) {
  _unlink(path.c_str());
  ReleaseInterrupts();
}

// Windows refuses to move a file over a folder as it refuses any other
// access it denies; the folder is named as POSIX names it.
d88::SystemError MoveError(DWORD code, const std::wstring& to) {
  d88::SystemError error = SystemErrorFromWindows(code);
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error.number = EISDIR;
  }
  return error;
}

bool MoveOver(const std::string& from, const char* to, d88::SystemError& error) {
  if (InterlockedCompareExchange(&gInterrupted, 0, 0) != 0) {
    // Ends the process with the lock held: the handler waits for ever.
    _unlink(from.c_str());
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  const std::wstring target = ToWide(to, CP_UTF8);
  // A read-only file is not replaced, as Windows refuses for `move` and
  // `del`; said here rather than left to MoveFileExW, which not every
  // implementation of the API refuses with.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = SystemErrorFromWindows(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!MoveFileExW(ToWide(from, CP_UTF8).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = MoveError(GetLastError(), target);
    return false;
  }
  ReleaseInterrupts();
  return true;
}

}  // namespace

bool WriteAtomically(const char* name, const std::uint8_t* data, std::size_t size,
                     d88::SystemError& error) {
  std::string temporary;
  int handle = -1;
  if (!CreateTemporary(temporary, handle, error)) return false;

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

void RemoveTemporaryFileOnInterrupt() { SetConsoleCtrlHandler(RemoveTemporaryAndEnd, TRUE); }

}  // namespace port
