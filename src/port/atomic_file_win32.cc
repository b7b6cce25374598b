// The file written all or nothing on Windows: an unshared temporary file
// beside the output name, MoveFileExW over it, and a console control handler
// that removes the temporary file.

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "port/atomic_file.h"
#include "port/system_error.h"
#include "port/windows_text.h"

namespace port {
namespace {

// Replaced by _wmktemp_s with characters that make the name unique.
constexpr char kUniqueSuffix[] = "XXXXXX";
// _wmktemp_s draws from only a few names per pattern; a name taken by
// another process is tried again.
constexpr int kCreateAttempts = 26;
// The most one _write is handed, which its unsigned int count takes.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// Ctrl+C, Ctrl+Break and the closing of the console come to a handler on a
// thread of their own, while the main thread may be writing the temporary
// file, which it holds open and unshared. So the main thread holds this lock
// for as long as a temporary file exists; the handler says it has come and
// waits for the lock before the process ends, and the main thread, seeing it
// come at its next write or at the rename, removes its temporary file and
// ends the process as the handler would have.
SRWLOCK gTemporaryLock = SRWLOCK_INIT;
volatile LONG gInterrupted = 0;
// Whether a temporary file exists: the handler knows one.
bool gTemporaryExists = false;

BOOL WINAPI RemoveTemporaryAndEnd(DWORD /*event*/) {
  InterlockedExchange(&gInterrupted, 1);
  AcquireSRWLockExclusive(&gTemporaryLock);
  // The next handler, the system's, ends the process; the lock stays held,
  // so no temporary file is made meanwhile.
  return FALSE;
}

bool Interrupted() { return InterlockedCompareExchange(&gInterrupted, 0, 0) != 0; }

// Takes the lock for a temporary file about to be made.
void HoldInterrupts() { AcquireSRWLockExclusive(&gTemporaryLock); }
void ReleaseInterrupts() { ReleaseSRWLockExclusive(&gTemporaryLock); }

// The temporary file's pattern for `name`: in the folder of the name (after
// its last \ or /, or a drive's colon), which is the current one for a name
// without either.
std::string PatternFor(const std::string& name) {
  std::size_t end = name.find_last_of("\\/");
  if (end == std::string::npos && name.size() >= 2 && name[1] == ':') end = 1;
  const std::string folder = end == std::string::npos ? "" : name.substr(0, end + 1);
  return folder + kTemporaryPrefix + kUniqueSuffix;
}

bool CreateTemporaryUnguarded(const std::string& name, std::wstring& path, int& handle,
                              d88::SystemError& error) {
  const std::wstring pattern = ToWide(PatternFor(name), CP_UTF8);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::wstring candidate = pattern;
    const errno_t named = _wmktemp_s(candidate.data(), candidate.size() + 1);
    if (named != 0) {
      error = SystemErrorFromErrno(named);
      return false;
    }
    // Opened for reading too, so that it can be looked at before it is put
    // in place.
    const errno_t opened = _wsopen_s(&handle, candidate.c_str(),
                                     _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                     _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (opened == 0) {
      path = candidate;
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

bool CreateTemporary(const std::string& name, std::wstring& path, int& handle,
                     d88::SystemError& error) {
  if (gTemporaryExists) {
    // The handler knows one temporary file; and this thread holds the lock
    // for it, which it cannot take again.
    error = SystemErrorFromErrno(EBUSY);
    return false;
  }
  HoldInterrupts();
  if (CreateTemporaryUnguarded(name, path, handle, error)) {
    gTemporaryExists = true;
    return true;
  }
  ReleaseInterrupts();
  return false;
}

void RemoveTemporary(const std::wstring& path) {
  _wunlink(path.c_str());
  gTemporaryExists = false;
  ReleaseInterrupts();
}

// An interruption came while the temporary file was open: it goes, and the
// process ends with the lock held, so the handler waits for ever.
void EndIfInterrupted(int handle, const std::wstring& path) {
  if (!Interrupted()) return;
  if (handle >= 0) _close(handle);
  _wunlink(path.c_str());
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool WriteAll(int handle, const std::uint8_t* data, std::size_t size, d88::SystemError& error) {
  while (size > 0) {
    const std::size_t chunk = std::min(size, kLargestPiece);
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

bool MoveOver(const std::wstring& from, const std::string& to, d88::SystemError& error) {
  EndIfInterrupted(-1, from);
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
  if (!MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = MoveError(GetLastError(), target);
    return false;
  }
  gTemporaryExists = false;
  ReleaseInterrupts();
  return true;
}

std::wstring WideOf(const std::string& path) { return ToWide(path, CP_UTF8); }
std::string Utf8Of(const std::wstring& path) { return ToUtf8(path); }

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Create(const std::string& name, d88::SystemError& error) {
  Discard();
  size_ = 0;
  position_ = 0;
  std::wstring path;
  if (!CreateTemporary(name, path, handle_, error)) {
    handle_ = -1;
    return false;
  }
  temporary_ = Utf8Of(path);
  name_ = name;
  return true;
}

bool AtomicFile::WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
                         d88::SystemError& error) {
  if (handle_ < 0 || offset < 0 || length < 0) {
    error = SystemErrorFromErrno(EBADF);
    return false;
  }
  EndIfInterrupted(handle_, WideOf(temporary_));
  if (offset != position_ && _lseeki64(handle_, offset, SEEK_SET) < 0) {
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
  position_ = -1;  // reads move the one position writes go from
  if (_lseeki64(handle_, offset, SEEK_SET) < 0) {
    error = SystemErrorFromErrno(errno);
    return d88::kReadError;
  }
  const int got = _read(handle_, dest, static_cast<unsigned>(length));
  if (got < 0) {
    error = SystemErrorFromErrno(errno);
    return d88::kReadError;
  }
  return got;
}

bool AtomicFile::Commit(d88::SystemError& error) {
  if (handle_ < 0) {
    error = SystemErrorFromErrno(EBADF);
    return false;
  }
  // Closed in any case; a failing close after good writes can mean lost data.
  const bool closed = CloseFile(handle_, error);
  handle_ = -1;
  if (closed && MoveOver(WideOf(temporary_), name_, error)) {
    temporary_.clear();
    return true;
  }
  Discard();
  return false;
}

void AtomicFile::Discard() {
  if (handle_ >= 0) _close(handle_);
  handle_ = -1;
  if (!temporary_.empty()) RemoveTemporary(WideOf(temporary_));
  temporary_.clear();
}

void RemoveTemporaryFileOnInterrupt() { SetConsoleCtrlHandler(RemoveTemporaryAndEnd, TRUE); }

}  // namespace port
