// A stream made readable at any position: its bytes are copied, only as far
// as reads reach, into a ScratchFile, which the reads are then served from.
// At most `limit` bytes are copied; past that the stream reads as if it
// ended there.

#ifndef D88_READER_STREAM_SPOOL_H_
#define D88_READER_STREAM_SPOOL_H_

#include <cstdint>
#include <memory>

#include "d88reader/d88_reader.h"
#include "port/platform_file.h"

namespace d88 {

class StreamSpool : public RandomAccessFile {
 public:
  StreamSpool(std::unique_ptr<SequentialFile> stream, std::unique_ptr<port::ScratchFile> copy,
              std::int64_t limit);

  // A read of the stream that failed fails every read of bytes past what was
  // copied before it. A copy that cannot be written ends the stream there
  // (see Problem).
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override;

  // What of the stream was not read, and why; code kNone when nothing was
  // left: the copy could not be written, or a read wanted bytes past the
  // limit that the stream really had.
  const StreamProblem& Problem() const { return problem_; }

 private:
  // Copies the stream up to `end`, or as far as it goes.
  void SpoolUpTo(std::int64_t end);
  // Called when a read wants bytes past the limit: notes whether the stream
  // has any there.
  void CheckPastLimit();

  std::unique_ptr<SequentialFile> stream_;
  std::unique_ptr<port::ScratchFile> copy_;
  std::int64_t limit_;
  std::int64_t spooled_ = 0;  // bytes copied so far
  bool ended_ = false;        // no more bytes will be copied
  SystemError readError_;     // why the stream failed, if it did
  StreamProblem problem_;
  std::unique_ptr<std::uint8_t[]> chunk_;
};

}  // namespace d88

#endif  // D88_READER_STREAM_SPOOL_H_
