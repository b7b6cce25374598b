// The system's errors as d88::SystemError, made where a call of the
// platform fails: from an errno value, and on Windows from a Windows error
// code together with the errno value it stands for. Inline and depending on
// nothing else, so that the reader's file seam, compiled into the reader
// library, makes its errors as the rest of the platform code does.

#ifndef D88_PORT_SYSTEM_ERROR_H_
#define D88_PORT_SYSTEM_ERROR_H_

#include <cerrno>
#include <cstdint>

#include "d88reader/file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace port {

// An errno value as an error: on Windows an error of the C runtime, which
// carries no Windows code.
inline d88::SystemError SystemErrorFromErrno(int number) {
#ifdef _WIN32
  return {number, 0};
#else
  return {number, static_cast<std::uint32_t>(number)};
#endif
}

#ifdef _WIN32

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
inline constexpr DWORD kErrorDiskQuotaExceeded = 1295;

// The errno value that the Windows error `code` stands for, or 0 where none
// does. The C runtime has no EDQUOT: a disk quota that is used up counts as
// a disk that is full. A file another program holds without sharing it is
// EBUSY rather than EACCES, so that its words stay the system's, which say
// what happened. A folder where a file should be is EACCES to Windows; the
// caller tells EISDIR apart where it can.
inline int ErrnoOfWindowsError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY:
      return EBUSY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_SEEK:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return EIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    default:
      return 0;
  }
}

// A Windows error code (GetLastError()) as an error.
inline d88::SystemError SystemErrorFromWindows(DWORD code) {
  return {ErrnoOfWindowsError(code), static_cast<std::uint32_t>(code)};
}

#endif  // _WIN32

}  // namespace port

#endif  // D88_PORT_SYSTEM_ERROR_H_
