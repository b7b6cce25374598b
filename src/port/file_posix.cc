// The file seam on POSIX: pread for files, read for streams, and an unnamed
// temporary file for a stream's copy.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "port/platform_file.h"
#include "port/system_error.h"

namespace port {

using d88::kReadError;
using d88::RandomAccessFile;
using d88::SequentialFile;
using d88::SystemError;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::int32_t PositionedRead(int fd, std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                            SystemError& error) {
  ssize_t got;
  do {
    got = ::pread(fd, dest, static_cast<std::size_t>(length), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error = SystemErrorFromErrno(errno);
    return kReadError;
  }
  return static_cast<std::int32_t>(got);
}

class PosixFile : public RandomAccessFile {
 public:
  PosixFile(int fd, std::int64_t size) : descriptor_(fd), size_(size) {}

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override {
    return PositionedRead(descriptor_.fd(), offset, dest, length, error);
  }

  std::int64_t Size() const override { return size_; }

 private:
  Descriptor descriptor_;
  std::int64_t size_;
};

class PosixStream : public SequentialFile {
 public:
  explicit PosixStream(int fd) : descriptor_(fd) {}

  std::int32_t Read(std::uint8_t* dest, std::int32_t length, SystemError& error) override {
    ssize_t got;
    do {
      got = ::read(descriptor_.fd(), dest, static_cast<std::size_t>(length));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      error = SystemErrorFromErrno(errno);
      return kReadError;
    }
    return static_cast<std::int32_t>(got);
  }

 private:
  Descriptor descriptor_;
};

class PosixScratchFile : public ScratchFile {
 public:
  explicit PosixScratchFile(int fd) : descriptor_(fd) {}

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override {
    return PositionedRead(descriptor_.fd(), offset, dest, length, error);
  }

  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
               SystemError& error) override {
    while (length > 0) {
      const ssize_t written = ::pwrite(descriptor_.fd(), data, static_cast<std::size_t>(length),
                                       static_cast<off_t>(offset));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // A write that makes no progress would loop for ever.
        error = SystemErrorFromErrno(written < 0 ? errno : EIO);
        return false;
      }
      data += written;
      offset += written;
      length -= static_cast<std::int32_t>(written);
    }
    return true;
  }

 private:
  Descriptor descriptor_;
};

}  // namespace

namespace {

// Takes the open descriptor `fd` as a file or a stream.
bool OpenDescriptor(int fd, OpenedPath& opened, SystemError& error) {
  // A directory opens for reading here but has no bytes to give: it is not
  // an image file.
  struct stat status;
  const int problem = ::fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
  if (problem != 0) {
    error = SystemErrorFromErrno(problem);
    ::close(fd);
    return false;
  }
  // Only what cannot seek needs a copy; a character device such as
  // /dev/zero reads at any offset.
  const bool isStream = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode) &&
                        ::lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
  if (isStream) {
    opened.stream = std::make_unique<PosixStream>(fd);
  } else {
    // A regular file's size tells a short read from its end; a device's is
    // not known.
    opened.file = std::make_unique<PosixFile>(fd, S_ISREG(status.st_mode) ? status.st_size : -1);
  }
  return true;
}

}  // namespace

bool OpenPath(const char* path, OpenedPath& opened, SystemError& error) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = SystemErrorFromErrno(errno);
    return false;
  }
  return OpenDescriptor(fd, opened, error);
}

// A descriptor of its own, so that closing the file leaves descriptor 0 as
// it was; reads of a file go by position, so where the process's standard
// input stands does not matter.
bool OpenStandardInput(OpenedPath& opened, SystemError& error) {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = SystemErrorFromErrno(errno);
    return false;
  }
  return OpenDescriptor(fd, opened, error);
}

// A file without a name, so that nothing is left behind however the process
// ends: O_TMPFILE where the file system has it, else a name unlinked at once.
std::unique_ptr<ScratchFile> CreateScratchFile(std::string& folder, SystemError& error) {
  const char* variable = std::getenv("TMPDIR");
  folder = variable != nullptr && variable[0] != '\0' ? variable : "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  const bool unsupported = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
  if (fd < 0 && !unsupported) {
    error = SystemErrorFromErrno(errno);
    return nullptr;
  }
#endif
  if (fd < 0) {
    std::string pattern = folder + "/d88spool-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      error = SystemErrorFromErrno(errno);
      return nullptr;
    }
    ::unlink(pattern.c_str());
  }
  return std::make_unique<PosixScratchFile>(fd);
}

}  // namespace port
