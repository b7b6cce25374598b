// d88::SystemError from what each system reports: errno on POSIX and in a
// web page, the Windows error code on Windows, which is given the errno
// value it stands for, so that programs word and code both alike.
//
// Inline here, so that every library that meets the system (the reader's
// file seam, the console, the output files) makes them without linking one
// another.

#ifndef D88_PORT_SYSTEM_ERROR_H_
#define D88_PORT_SYSTEM_ERROR_H_

#include <cerrno>
#include <cstdint>

#include "d88reader/file.h"

namespace d88::port {

// Over quota: Windows' C library has no errno value of its own for it.
#ifdef EDQUOT
inline constexpr int kQuotaErrno = EDQUOT;
#else
inline constexpr int kQuotaErrno = ENOSPC;
#endif

// An errno value as the error it is.
inline SystemError ErrorFromErrno(int number) {
  return SystemError{number, static_cast<std::uint32_t>(number)};
}

// The Windows error codes that have an errno value of their own (winerror.h's
// numbers, so that this compiles everywhere and is tested everywhere).
struct WindowsErrno {
  std::uint32_t windows;
  int number;
};
inline constexpr WindowsErrno kWindowsErrnos[] = {
    {2, ENOENT},          // ERROR_FILE_NOT_FOUND
    {3, ENOENT},          // ERROR_PATH_NOT_FOUND
    {5, EACCES},          // ERROR_ACCESS_DENIED
    {6, EBADF},           // ERROR_INVALID_HANDLE
    {15, ENOENT},         // ERROR_INVALID_DRIVE
    {19, EROFS},          // ERROR_WRITE_PROTECT
    {23, EIO},            // ERROR_CRC
    {25, EIO},            // ERROR_SEEK
    {29, EIO},            // ERROR_WRITE_FAULT
    {30, EIO},            // ERROR_READ_FAULT
    {32, EACCES},         // ERROR_SHARING_VIOLATION
    {33, EACCES},         // ERROR_LOCK_VIOLATION
    {39, ENOSPC},         // ERROR_HANDLE_DISK_FULL
    {80, EEXIST},         // ERROR_FILE_EXISTS
    {109, EPIPE},         // ERROR_BROKEN_PIPE
    {112, ENOSPC},        // ERROR_DISK_FULL
    {123, ENOENT},        // ERROR_INVALID_NAME
    {161, ENOENT},        // ERROR_BAD_PATHNAME
    {183, EEXIST},        // ERROR_ALREADY_EXISTS
    {206, ENAMETOOLONG},  // ERROR_FILENAME_EXCED_RANGE
    {232, EPIPE},         // ERROR_NO_DATA: the pipe is being closed
    {267, ENOTDIR},       // ERROR_DIRECTORY: the name is not a folder's
    {1117, EIO},          // ERROR_IO_DEVICE
    {1295, kQuotaErrno},  // ERROR_DISK_QUOTA_EXCEEDED
};

// A Windows error code (GetLastError) as the error it is: its errno value
// where one stands for it, else 0.
inline SystemError ErrorFromWindows(std::uint32_t code) {
  for (const WindowsErrno& known : kWindowsErrnos) {
    if (known.windows == code) return SystemError{known.number, code};
  }
  return SystemError{0, code};
}

}  // namespace d88::port

#endif  // D88_PORT_SYSTEM_ERROR_H_
