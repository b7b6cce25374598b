#include "reader/stream_spool.h"

#include <utility>

namespace d88 {
namespace {

// Bytes taken from the stream at a time: a pipe gives what it holds.
constexpr std::int32_t kChunkSize = 64 * 1024;

}  // namespace

StreamSpool::StreamSpool(std::unique_ptr<SequentialFile> stream,
                         std::unique_ptr<port::ScratchFile> copy, std::int64_t limit)
    : stream_(std::move(stream)),
      copy_(std::move(copy)),
      limit_(limit),
      chunk_(new std::uint8_t[kChunkSize]) {}

void StreamSpool::SpoolUpTo(std::int64_t end) {
  while (spooled_ < end && !ended_) {
    const std::int64_t room = limit_ - spooled_;
    const std::int32_t wanted = room < kChunkSize ? static_cast<std::int32_t>(room) : kChunkSize;
    const std::int32_t got = wanted > 0 ? stream_->Read(chunk_.get(), wanted, readError_) : 0;
    if (got <= 0) {
      ended_ = true;
      return;
    }
    SystemError reason;
    if (!copy_->WriteAt(spooled_, chunk_.get(), got, reason)) {
      ended_ = true;
      problem_ = StreamProblem{StreamProblem::Code::kCopyFailed, 0, reason};
      return;
    }
    spooled_ += got;
  }
}

void StreamSpool::CheckPastLimit() {
  SpoolUpTo(limit_);
  if (ended_ || spooled_ < limit_) return;
  // One byte more tells a stream that goes on from one that ends right at
  // the limit; it is never used.
  SystemError ignored;
  if (stream_->Read(chunk_.get(), 1, ignored) > 0) {
    problem_ = StreamProblem{StreamProblem::Code::kPastLimit, limit_, SystemError()};
  }
  ended_ = true;
}

std::int32_t StreamSpool::ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                                 SystemError& error) {
  if (offset < 0 || length <= 0) return 0;
  if (offset > limit_ - length) CheckPastLimit();
  SpoolUpTo(offset + length);
  if (offset >= spooled_) {
    if (!readError_) return 0;
    error = readError_;
    return kReadError;
  }
  if (spooled_ - offset < length) length = static_cast<std::int32_t>(spooled_ - offset);
  return copy_->ReadAt(offset, dest, length, error);
}

}  // namespace d88
