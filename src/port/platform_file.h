// The platform's part of the reader's file seam (d88reader/file.h): paths,
// standard input and the temporary file a stream is copied into, opened the
// way each platform opens them (file_posix.cc, file_win32.cc, file_web.cc).
// Compiled into the reader library; not installed.

#ifndef D88_PORT_PLATFORM_FILE_H_
#define D88_PORT_PLATFORM_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "d88reader/file.h"

namespace port {

// A file of the process's own that can be written and read at any position,
// and is gone when closed, however the process ends: where a stream is
// copied so that it can be read at any position.
class ScratchFile : public d88::RandomAccessFile {
 public:
  // Writes all `length` bytes at `offset`; false with the system's error in
  // `error`.
  virtual bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
                       d88::SystemError& error) = 0;
};

// What a path opened as: exactly one of the two is set, since a stream
// needs a copy before it can be read at any position.
struct OpenedPath {
  std::unique_ptr<d88::RandomAccessFile> file;  // a file that can be read at any position
  std::unique_ptr<d88::SequentialFile> stream;  // a stream, such as a pipe, that cannot
};

// Opens `path` (UTF-8 on Windows) for reading, shared with other programs
// that read, write, rename or delete it. A directory is not a file. False
// with the system's error in `error`.
bool OpenPath(const char* path, OpenedPath& opened, d88::SystemError& error);

// Opens the process's standard input as OpenPath opens a path, on a handle
// of its own: a file it was redirected from is read at any position, a pipe
// or a terminal in order. False with the system's error in `error` when
// there is none (it is closed, or a web page has none).
bool OpenStandardInput(OpenedPath& opened, d88::SystemError& error);

// A new ScratchFile in the system's temporary folder, whose name goes into
// `folder` (TMPDIR, else /tmp, on POSIX; empty where the platform names
// none). Null with the system's error in `error`.
std::unique_ptr<ScratchFile> CreateScratchFile(std::string& folder, d88::SystemError& error);

}  // namespace port

#endif  // D88_PORT_PLATFORM_FILE_H_
