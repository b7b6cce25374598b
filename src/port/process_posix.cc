// A program's process on POSIX, and in a web page.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "port/process.h"
#include "port/system_error.h"

namespace port {
namespace {

// A read of a small file, a piece at a time.
constexpr std::size_t kReadPiece = 64 * 1024;

// Owns a descriptor and closes it when destroyed; a negative one is left alone.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Appends the rest of the file to `bytes`; false past `limit` bytes, or on
// a read error.
bool ReadWhole(int fd, std::size_t limit, std::string& bytes) {
  // Each pass grows `bytes` by kReadPiece, reads into the new room and trims it back to what came,
  // so an interrupted read (EINTR) leaves it as it was. The limit is checked after every read.
  // With a limit of 1000, a 1000-byte file reads 1000 bytes, then 0, and succeeds; a file that
  // grows stops at most one piece past the limit.
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kReadPiece);
    const ssize_t got = ::read(fd, bytes.data() + had, kReadPiece);
    bytes.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (bytes.size() > limit) return false;
  }
}

}  // namespace

void ReportWritesPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

void ReportWritesToClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

bool StartedFromExplorer() { return false; }

std::string InterfaceLanguage() { return std::string(); }

std::string ProgramFolder() {
  std::string path(4096, '\0');
  // readlink writes no terminator, and a result that fills the buffer may be cut short, so it
  // counts as unknown. Everything up to and including the last '/' is kept.
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  int fd;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  const Descriptor descriptor(fd);
  struct stat info {};
  // The checks run on the open descriptor, so the file whose type and size are checked is the one
  // that is read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uintmax_t>(info.st_size) > limit) {
    return false;
  }
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  if (!ReadWhole(fd, limit, bytes)) {
    bytes.clear();
    return false;
  }
  return true;
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link has the identity of its target: its device and inode.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> IdentityOfStandardInput() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

std::filesystem::path PathOfNative(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string NativeOfPath(const std::filesystem::path& path) { return path.string(); }

d88::SystemError SystemErrorOf(const std::error_code& code) {
  // The code's value is taken as an errno, whatever its category.
  return SystemErrorFromErrno(code.value());
}

}  // namespace port
