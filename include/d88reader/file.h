/// @file
/// The files the reader reads: a file read at any position, and a stream
/// read in order.
///
/// D88Reader opens paths and standard input itself, through the platform's
/// own files; a program that holds the bytes some other way (a member of an
/// archive, a download, a decompressor) gives it one of these instead:
/// MemoryFile and MemoryStream (memory_file.h) hold bytes in memory.
///
/// A read tells three outcomes apart: bytes (perhaps fewer than asked, and
/// not necessarily at the end), the end of the file (0), and an error
/// (kReadError, with the system's error), which is never taken for an end.

#ifndef D88_READER_FILE_H_
#define D88_READER_FILE_H_

#include <cstdint>

namespace d88 {

/// An error the system reported about a file, as numbers: programs word it
/// themselves, in their user's language.
struct SystemError {
  /// The C library's errno value for the error (ENOENT, EACCES, EIO, ...):
  /// on Windows the errno value the Windows error stands for (ENOENT for
  /// ERROR_FILE_NOT_FOUND), or 0 when none does.
  int number = 0;
  /// The system's own code: errno on POSIX and in a web page, the Windows
  /// error code (GetLastError) on Windows. 0 with `number` 0: no error.
  std::uint32_t native = 0;

  /// True for an error.
  explicit operator bool() const { return number != 0 || native != 0; }
};

/// What a read returns for an error: below every byte count, so that it
/// cannot be taken for bytes or for the end.
inline constexpr std::int32_t kReadError = -1;

/// A file that can be read at any position.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;

  /// Reads up to `length` (> 0) bytes at `offset` (>= 0) into `dest`. Returns
  /// how many arrived, 0 at or past the end of the file, or kReadError with
  /// the system's error in `error`. Fewer than `length` does not by itself mean the
  /// end: some file systems return short reads anywhere.
  virtual std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                              SystemError& error) = 0;

  /// The file's size when it was opened, or -1 when it is not known. Tells a
  /// short read that needs continuing from one that reached the end, without
  /// asking once more.
  virtual std::int64_t Size() const { return -1; }
};

/// A file that can only be read in order, such as a pipe.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;

  /// Reads up to `length` (> 0) bytes into `dest`. Returns how many arrived,
  /// 0 at the end of the stream, or kReadError with the system's error in
  /// `error`.
  virtual std::int32_t Read(std::uint8_t* dest, std::int32_t length, SystemError& error) = 0;
};

/// A file that can be written at any position: where D88Writer (d88_writer.h)
/// writes. A program gives one of its own, such as a temporary file that
/// replaces its target only once the whole file is written; MemoryOutput
/// (memory_file.h) keeps the bytes in memory.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  /// Writes all `length` (> 0) bytes of `data` at `offset`, over bytes
  /// written before or at the end, which it moves on. D88Writer leaves no
  /// gap: its `offset` is never past the end. False with the reason in
  /// `error`; what the file then holds is not to be trusted.
  virtual bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
                       SystemError& error) = 0;
};

}  // namespace d88

#endif  // D88_READER_FILE_H_
