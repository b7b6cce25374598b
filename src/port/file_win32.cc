// The file seam on Windows: ReadFile at an offset for files, in order for
// pipes, and a delete-on-close temporary file for a stream's copy.

#include <windows.h>

#include <memory>
#include <string>

#include "port/platform_file.h"
#include "port/system_error.h"
#include "port/windows_text.h"

namespace port {

using d88::kReadError;
using d88::RandomAccessFile;
using d88::SequentialFile;
using d88::SystemError;

using port::ToWide;

namespace {

// Owns one Windows handle and closes it when destroyed. Copying is deleted so that no two owners
// close the same handle, and each file class below holds one for as long as it lives.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { CloseHandle(handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Builds the OVERLAPPED that gives ReadFile and WriteFile their position: the low 32 bits of
// `offset` go in Offset, the high 32 in OffsetHigh, and every other field is zero. An offset of
// 0x100000010 gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Reads at `offset` rather than at the handle's own position. A read at or past the end fails with
// ERROR_HANDLE_EOF, which comes back as 0 bytes, the end of the file, not as an error. Any other
// failure fills `error` and gives kReadError.
std::int32_t PositionedRead(HANDLE handle, std::int64_t offset, std::uint8_t* dest,
                            std::int32_t length, SystemError& error) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!ReadFile(handle, dest, static_cast<DWORD>(length), &got, &at)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return 0;
    error = SystemErrorFromWindows(code);
    return kReadError;
  }
  return static_cast<std::int32_t>(got);
}

// A disk file read by position, so reads at different offsets need no seek between them. `size_`
// is the size at opening, or -1 when GetFileSizeEx failed.
class Win32File : public RandomAccessFile {
 public:
  Win32File(HANDLE handle, std::int64_t size) : handle_(handle), size_(size) {}

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override {
    return PositionedRead(handle_.get(), offset, dest, length, error);
  }

  std::int64_t Size() const override { return size_; }

 private:
  Handle handle_;
  std::int64_t size_;
};

// A pipe, console or device: ReadFile without an OVERLAPPED reads on from wherever the last read
// stopped.
class Win32Stream : public SequentialFile {
 public:
  explicit Win32Stream(HANDLE handle) : handle_(handle) {}

  std::int32_t Read(std::uint8_t* dest, std::int32_t length, SystemError& error) override {
    DWORD got = 0;
    if (!ReadFile(handle_.get(), dest, static_cast<DWORD>(length), &got, nullptr)) {
      // A pipe whose writer has gone: its end.
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
      error = SystemErrorFromWindows(code);
      return kReadError;
    }
    return static_cast<std::int32_t>(got);
  }

 private:
  Handle handle_;
};

class Win32ScratchFile : public ScratchFile {
 public:
  explicit Win32ScratchFile(HANDLE handle) : handle_(handle) {}

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override {
    return PositionedRead(handle_.get(), offset, dest, length, error);
  }

  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
               SystemError& error) override {
    // WriteFile may take fewer bytes than asked, so the rest goes again at the advanced offset. A
    // write that succeeds with 0 bytes counts as a failure, since otherwise the loop would never
    // end.
    while (length > 0) {
      OVERLAPPED at = At(offset);
      DWORD written = 0;
      if (!WriteFile(handle_.get(), data, static_cast<DWORD>(length), &written, &at) ||
          written == 0) {
        error = SystemErrorFromWindows(GetLastError());
        return false;
      }
      data += written;
      offset += written;
      length -= static_cast<std::int32_t>(written);
    }
    return true;
  }

 private:
  Handle handle_;
};

// Takes the open `handle` as a file, or as a stream when it is a pipe, a
// console or another device.
bool OpenHandle(HANDLE handle, OpenedPath& opened) {
  // Only a disk file can be read by position; anything else goes through Win32Stream and so needs
  // a copy first.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    opened.stream = std::make_unique<Win32Stream>(handle);
    return true;
  }
  LARGE_INTEGER size{};
  opened.file =
      std::make_unique<Win32File>(handle, GetFileSizeEx(handle, &size) ? size.QuadPart : -1);
  return true;
}

}  // namespace

// Other programs may go on reading, writing, renaming and deleting the image.
bool OpenPath(const char* path, OpenedPath& opened, SystemError& error) {
  // An empty path, or one whose conversion gives no UTF-16, fails here before CreateFileW sees it.
  const std::wstring wide = ToWide(path, CP_UTF8);
  if (wide.empty()) {
    error = SystemErrorFromWindows(ERROR_INVALID_NAME);
    return false;
  }
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemErrorFromWindows(GetLastError());
    return false;
  }
  return OpenHandle(handle, opened);
}

// A handle of its own, so that closing the file leaves the process's
// standard input as it was.
bool OpenStandardInput(OpenedPath& opened, SystemError& error) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE handle = nullptr;
  // A process with no standard input has a null handle, and GetLastError would say nothing of it,
  // so that case reports ERROR_INVALID_HANDLE. The duplicate keeps the same access and is not
  // inherited.
  if (input == INVALID_HANDLE_VALUE || input == nullptr ||
      !DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    error = SystemErrorFromWindows(input == nullptr ? ERROR_INVALID_HANDLE : GetLastError());
    return false;
  }
  return OpenHandle(handle, opened);
}

// `folderName` is filled as soon as the folder is known, so it names the folder even when making
// the file there fails. With 0 as the unique number, GetTempFileNameW makes an empty file under a
// new name.
std::unique_ptr<ScratchFile> CreateScratchFile(std::string& folderName, SystemError& error) {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  const DWORD folderLength = GetTempPathW(MAX_PATH + 1, folder);
  if (folderLength > 0) folderName = port::ToUtf8(std::wstring_view(folder, folderLength));
  if (folderLength == 0 || GetTempFileNameW(folder, L"d88", 0, name) == 0) {
    error = SystemErrorFromWindows(GetLastError());
    return nullptr;
  }
  // GetTempFileNameW made the file; it goes when the handle closes, however
  // the process ends.
  const HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // A file GetTempFileNameW made but that could not be reopened would stay behind, so it is
  // deleted. The error is taken first, before DeleteFileW can change the last error.
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemErrorFromWindows(GetLastError());
    DeleteFileW(name);
    return nullptr;
  }
  return std::make_unique<Win32ScratchFile>(handle);
}

}  // namespace port
