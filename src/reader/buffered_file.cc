#include "reader/buffered_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "reader/stream_spool.h"

namespace d88 {

BufferedFile::~BufferedFile() { Close(); }

namespace {

// The stream problem of a file that is no stream's copy: none.
const d88::StreamProblem kNoStreamProblem;

}  // namespace

bool BufferedFile::Open(const char* path) {
  Close();
  if (path == nullptr) {
    openError_.code = OpenError::Code::kNoFile;
    return false;
  }
  port::OpenedPath opened;
  if (!port::OpenPath(path, opened, openError_.system)) {
    openError_.code = OpenError::Code::kCannotOpen;
    return false;
  }
  return Open(std::move(opened));
}

bool BufferedFile::OpenStandardInput() {
  Close();
  port::OpenedPath opened;
  if (!port::OpenStandardInput(opened, openError_.system)) {
    openError_.code = OpenError::Code::kCannotOpen;
    return false;
  }
  return Open(std::move(opened));
}

bool BufferedFile::Open(port::OpenedPath opened) {
  if (opened.stream) return OpenStream(std::move(opened.stream));
  return Open(std::move(opened.file));
}

void BufferedFile::Present(
    const std::function<std::unique_ptr<PresentedFile>(std::unique_ptr<RandomAccessFile>)>&
        present) {
  if (!file_) return;
  std::unique_ptr<PresentedFile> presented = present(std::move(file_));
  presented_ = presented.get();
  file_ = std::move(presented);
  fileSize_ = file_->Size();
  bufferStart_ = 0;
  bufferLength_ = 0;
}

bool BufferedFile::Open(std::unique_ptr<RandomAccessFile> file) {
  Close();
  if (!file) {
    openError_.code = OpenError::Code::kNoFile;
    return false;
  }
  file_ = std::move(file);
  fileSize_ = file_->Size();
  // Left uninitialised on purpose: only pages that file bytes land in are
  // ever touched.
  if (!buffer_) buffer_.reset(new std::uint8_t[kBufferSize]);
  return true;
}

bool BufferedFile::OpenStream(std::unique_ptr<SequentialFile> stream) {
  Close();
  if (!stream) {
    openError_.code = OpenError::Code::kNoFile;
    return false;
  }
  std::unique_ptr<port::ScratchFile> copy =
      port::CreateScratchFile(openError_.folder, openError_.system);
  if (!copy) {
    openError_.code = OpenError::Code::kScratchFile;
    return false;
  }
  openError_.folder.clear();
  auto spool = std::make_unique<StreamSpool>(std::move(stream), std::move(copy), streamLimit_);
  StreamSpool* spoolView = spool.get();
  Open(std::move(spool));
  spool_ = spoolView;
  return true;
}

void BufferedFile::Close() {
  file_.reset();
  spool_ = nullptr;
  presented_ = nullptr;
  fileSize_ = -1;
  position_ = 0;
  bufferStart_ = 0;
  bufferLength_ = 0;
  openError_ = d88::OpenError();
  readFailed_ = false;
  error_.reset();
  reportedAny_ = false;
}

const d88::StreamProblem& BufferedFile::StreamProblem() const {
  return spool_ != nullptr ? spool_->Problem() : kNoStreamProblem;
}

std::int32_t BufferedFile::ReadFully(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                                     bool quiet, bool& failed, std::int32_t wanted) {
  failed = false;
  if (!file_ || offset < 0) return 0;
  if (wanted < 0) wanted = length;
  std::int32_t done = 0;
  // A file that gives a few bytes a read (FUSE, a network file system) is
  // asked again only for what the caller needs: filling the rest of the
  // buffer could take thousands of reads for bytes that are never used.
  SystemError reason;
  for (bool shortRead = false; done < length && !(shortRead && done >= wanted);) {
    // A file of known size has nothing past it: no read to learn so.
    if (fileSize_ >= 0 && offset + done >= fileSize_) break;
    const std::int32_t got = file_->ReadAt(offset + done, dest + done, length - done, reason);
    if (got == 0) break;
    if (got < 0) {
      failed = true;
      if (!quiet) {
        readFailed_ = true;
        const ReadError error{
            presented_ != nullptr ? presented_->SourceOffset(offset + done) : offset + done,
            reason};
        if (!error_) error_ = error;
        const bool metAgain = reportedAny_ && lastReported_.offset == error.offset &&
                              lastReported_.system.number == error.system.number &&
                              lastReported_.system.native == error.system.native;
        if (!metAgain) {
          reportedAny_ = true;
          lastReported_ = error;
          if (reporter_ != nullptr) reporter_->Report(error);
        }
      }
      break;
    }
    shortRead = got < length - done;
    done += got;
  }
  return done;
}

std::int32_t BufferedFile::Fill(std::int32_t needed, std::int32_t fetch) {
  bufferStart_ = position_;
  bool failed = false;
  // Errors past what the caller needs are not the caller's: the buffer just
  // ends before them.
  bufferLength_ =
      ReadFully(position_, buffer_.get(), fetch, /*quiet=*/fetch > needed, failed, needed);
  if (failed && fetch > needed && bufferLength_ < needed) {
    // The bytes asked for, on their own: a large read may fail where they
    // alone do not.
    bufferLength_ = ReadFully(position_, buffer_.get(), needed, /*quiet=*/false, failed);
  }
  return bufferLength_ < needed ? bufferLength_ : needed;
}

std::int32_t BufferedFile::Read(std::uint8_t* dest, std::int32_t length) {
  readFailed_ = false;
  std::int32_t done = 0;
  while (done < length) {
    const std::int32_t wanted = length - done;
    if (PositionInBuffer()) {
      const std::int64_t available = bufferLength_ - BufferedFrom();
      const std::int32_t count = available < wanted ? static_cast<std::int32_t>(available) : wanted;
      std::memcpy(dest + done, buffer_.get() + BufferedFrom(), static_cast<std::size_t>(count));
      position_ += count;
      done += count;
    } else if (wanted >= kBufferSize) {
      // Large reads bypass the buffer instead of passing through it.
      bool failed = false;
      const std::int32_t got = ReadFully(position_, dest + done, wanted, /*quiet=*/false, failed);
      position_ += got;
      done += got;
      break;
    } else {
      const std::int32_t filled = Fill(wanted);
      // Nothing arrived, or no file is open and there is no buffer to copy from.
      if (filled <= 0) break;
      std::memcpy(dest + done, buffer_.get(), static_cast<std::size_t>(filled));
      position_ += filled;
      done += filled;
      if (filled < wanted) break;
    }
  }
  return done;
}

bool BufferedFile::ReadExact(std::uint8_t* dest, std::int32_t length) {
  readFailed_ = false;
  if (length <= 0 || !IsOpen()) return length == 0;
  const std::int64_t from = BufferedFrom();
  if (from >= 0 && from <= bufferLength_ - length) {
    std::memcpy(dest, buffer_.get() + from, static_cast<std::size_t>(length));
    position_ += length;
    return true;
  }
  bool failed = false;
  if (ReadFully(position_, dest, length, /*quiet=*/false, failed) < length) return false;
  position_ += length;
  return true;
}

std::int64_t BufferedFile::SizeUpTo(std::int64_t held, std::int64_t bound) {
  if (fileSize_ >= 0) return std::min(fileSize_, bound);
  bool failed = false;
  // Whether the file holds `size` bytes.
  const auto holds = [this, &failed](std::int64_t size) {
    std::uint8_t byte;
    Seek(size - 1);
    const bool there = ReadExact(&byte, 1);
    failed = failed || ReadFailed();
    return there;
  };
  if (held >= bound || holds(bound)) return failed ? -1 : bound;
  std::int64_t absent = bound;  // the file holds `held` bytes, not `absent`
  while (!failed && absent - held > 1) {
    const std::int64_t middle = held + (absent - held) / 2;
    (holds(middle) ? held : absent) = middle;
  }
  return failed ? -1 : held;
}

const std::uint8_t* BufferedFile::FillAndReadRecord(std::int32_t length, std::int32_t fetch) {
  readFailed_ = false;
  if (length <= 0 || length > kBufferSize || !IsOpen()) return nullptr;
  // The fill starts at the position, so the record starts the buffer.
  if (Fill(length, fetch) < length) return nullptr;
  position_ += length;
  return buffer_.get();
}

}  // namespace d88
