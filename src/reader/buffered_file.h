// Read-only access to an image file through one fixed buffer.
//
// The D88 reader walks sector records by seeking forward over their data and
// back to a track's start for every sector it reads. Seeks here only move a
// position; the file is asked for bytes only when a read falls outside the
// buffer, and then with one positioned read, so walking records that sit in
// the buffer costs nothing and nothing ever seeks.
//
// The file is a RandomAccessFile (file.h): a path opened by the
// platform, bytes in memory, or a stream made readable at any position by
// copying it, only as far as reads reach, into a temporary file
// (StreamSpool), at most kStreamLimit bytes of it.
//
// A read error is not the end of the file: the read that met it says so
// (ReadFailed), the first error since the last TakeError is kept for the
// reader's call to return, and the reader's reporter is told. A buffer fill
// that fails is not the caller's error: the bytes the caller asked for are
// then read on their own, so a bad spot costs only the reads that need its
// bytes, and only they report it.

#ifndef D88_READER_BUFFERED_FILE_H_
#define D88_READER_BUFFERED_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "d88reader/d88_reader.h"
#include "d88reader/file.h"
#include "port/platform_file.h"
#include "reader/presented_file.h"

namespace d88 {

class StreamSpool;

class BufferedFile {
 public:
  // Bytes held by the buffer; also the longest record `ReadRecord` serves.
  static constexpr std::int32_t kBufferSize = 64 * 1024;
  static constexpr std::int64_t kStreamLimit = D88Reader::kStreamLimit;

  // Tells `reporter` (not owned; null for none) of each read error.
  explicit BufferedFile(D88Reader::Reporter* reporter = nullptr) : reporter_(reporter) {}
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens `path` for reading, shared with other readers and writers.
  // Closes a file held before. False also when `path` is a stream whose
  // temporary copy cannot be made. OpenError() says why.
  bool Open(const char* path);
  // Reads `file`, already open. False for a null file.
  bool Open(std::unique_ptr<RandomAccessFile> file);
  // Reads what OpenPath or OpenStandardInput opened.
  bool Open(port::OpenedPath opened);
  // Reads `stream` through a temporary copy. False when the copy cannot be
  // made; OpenError() then says why.
  bool OpenStream(std::unique_ptr<SequentialFile> stream);
  // Opens the process's standard input as Open(path) opens a path.
  bool OpenStandardInput();
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Reads the open file through what `present` makes of it (it is handed
  // the file, and returns the file to read), such as a raw 2D image as the
  // D88 file it is. The buffer is emptied; a stream's copy and the read
  // errors met so far stay. Read errors are then reported at the offsets of
  // the file opened (PresentedFile::SourceOffset).
  void Present(
      const std::function<std::unique_ptr<PresentedFile>(std::unique_ptr<RandomAccessFile>)>&
          present);
  // The file's size when it was opened, or -1 when it is not known (a
  // stream's copy).
  std::int64_t KnownSize() const { return fileSize_; }
  // Whether the file is a stream's copy, which holds at most the stream
  // limit's bytes.
  bool IsStreamCopy() const { return spool_ != nullptr; }

  // Why the last Open failed; code kNone after one that succeeded.
  const d88::OpenError& OpenError() const { return openError_; }
  // What of a stream was not read, and why; code kNone when nothing was
  // left: its temporary copy could not be written (it then reads as if it
  // ended there), or a read wanted bytes past the stream limit that the
  // stream really had.
  const d88::StreamProblem& StreamProblem() const;
  // How far a stream opened after this is read, in bytes, instead of
  // kStreamLimit.
  void SetStreamLimit(std::int64_t bytes) { streamLimit_ = bytes; }

  // The first read error met since the last call, which forgets it. The
  // reader calls it at the end of each of its calls that read: an error
  // met again after it is reported again.
  std::optional<ReadError> TakeError() {
    std::optional<ReadError> error;
    error.swap(error_);
    reportedAny_ = false;
    return error;
  }

  // After a read that delivered less than it was asked for: whether a read
  // error cut it short, rather than the end of the file.
  bool ReadFailed() const { return readFailed_; }

  // The size of the file, which holds at least `held` bytes, if it is
  // below `bound`, else `bound`; -1 when a read error keeps it from being
  // known (TakeError). A file of unknown size (a stream's copy) shows it only
  // by being read: single bytes are read on their own (no more of a stream
  // is copied than they need), halving the stretch the file ends in.
  std::int64_t SizeUpTo(std::int64_t held, std::int64_t bound);

  // Positions are offsets from the file start; seeking past the end is
  // allowed and makes later reads yield nothing.
  void Seek(std::int64_t offset) { position_ = offset; }
  void Skip(std::int64_t delta) { position_ += delta; }
  std::int64_t Position() const { return position_; }

  // Copies up to `length` bytes at the position into `dest` and moves past
  // them. Returns how many arrived before the end of the file or a read
  // error; `dest` beyond that is left untouched.
  std::int32_t Read(std::uint8_t* dest, std::int32_t length);

  // Copies exactly `length` bytes at the position into `dest` and moves past
  // them; false when the file ends or a read fails first. Unlike Read, bytes that are not in
  // the buffer are read on their own, and the buffer keeps what it holds:
  // for records far apart that are each read once, such as image headers.
  bool ReadExact(std::uint8_t* dest, std::int32_t length);

  // Returns the `length` bytes at the position (length <= kBufferSize) as a
  // view into the buffer, valid until the next call, and moves past them;
  // nullptr when the file ends or a read fails first.
  const std::uint8_t* ReadRecord(std::int32_t length) { return ReadRecord(length, kBufferSize); }

  // As ReadRecord, but a record that is not in the buffer is fetched with
  // only `fetch` (length..kBufferSize) bytes from it on. Fetching the record
  // alone suits a record that follows data too large to be worth buffering:
  // a walk over such records reads their headers and nothing between.
  // Inline because a track walk calls it once per record: a record already
  // in the buffer costs a compare and an add, no call.
  const std::uint8_t* ReadRecord(std::int32_t length, std::int32_t fetch) {
    const std::int64_t from = position_ - bufferStart_;
    if (length > 0 && from >= 0 && from <= bufferLength_ - length) {
      position_ += length;
      return buffer_.get() + from;
    }
    return FillAndReadRecord(length, fetch);
  }

 private:
  // ReadRecord for a record that is not wholly in the buffer.
  const std::uint8_t* FillAndReadRecord(std::int32_t length, std::int32_t fetch);
  // Refills the buffer with up to `fetch` bytes from the position on, for a
  // caller that needs `needed` (<= fetch) bytes there; returns how many of
  // them the buffer now holds.
  std::int32_t Fill(std::int32_t needed, std::int32_t fetch = kBufferSize);
  // Up to `length` bytes at `offset`, short reads continued until at least
  // `wanted` (<= length; all of them when negative) have arrived; how many
  // arrived before the end or an error. An error is reported, and the read
  // marked failed (ReadFailed), unless `quiet`; `failed` tells whether one
  // happened.
  std::int32_t ReadFully(std::int64_t offset, std::uint8_t* dest, std::int32_t length, bool quiet,
                         bool& failed, std::int32_t wanted = -1);
  std::int64_t BufferedFrom() const { return position_ - bufferStart_; }
  bool PositionInBuffer() const {
    return position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_;
  }

  std::unique_ptr<RandomAccessFile> file_;
  StreamSpool* spool_ = nullptr;        // file_, when it is a stream's copy
  PresentedFile* presented_ = nullptr;  // file_, when it presents the file opened
  std::int64_t fileSize_ = -1;          // when known
  std::int64_t position_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::int64_t bufferStart_ = 0;
  std::int32_t bufferLength_ = 0;

  std::int64_t streamLimit_ = kStreamLimit;
  d88::OpenError openError_;
  bool readFailed_ = false;
  std::optional<ReadError> error_;  // the first since TakeError
  // The error reported last since TakeError, if any: one call meets the
  // same error more than once (Open, judging the file and then indexing
  // it), and the reporter hears of it once.
  bool reportedAny_ = false;
  ReadError lastReported_;
  D88Reader::Reporter* reporter_;
};

}  // namespace d88

#endif  // D88_READER_BUFFERED_FILE_H_
