// The file seam in a web page's worker: the files are those the page was
// given (a File the person picked, or bytes it unpacked from a zip), held by
// the worker's script in Module.pageFiles under keys of its own, which are
// the paths opened here (a file's name may hold anything). A File is read
// a slice at a time (FileReaderSync on Blob.slice), so that it never sits
// whole in memory; bytes are copied from where they are.

#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "port/platform_file.h"
#include "port/system_error.h"

namespace port {

using d88::kReadError;
using d88::RandomAccessFile;
using d88::SequentialFile;
using d88::SystemError;

namespace {

// The bodies of EM_JS are JavaScript, which clang-format takes for C++ and
// breaks (=== becomes == =).
// clang-format off

// The size of the page's file of the key `name`, or -1 when it has none.
EM_JS(double, PageFileSize, (const char* name), {
  const file = Module.pageFiles && Module.pageFiles.get(UTF8ToString(name));
  if (file === undefined) return -1;
  return file instanceof Blob ? file.size : file.length;
});

// Copies up to `length` bytes at `offset` of the page's file of the key
// `name` to `dest`: the count, or -1 when the browser could not read it (the
// file changed or went away since it was picked).
EM_JS(int, PageFileRead, (const char* name, double offset, std::uint8_t* dest, int length), {
  try {
    const file = Module.pageFiles.get(UTF8ToString(name));
    const end = offset + length;
    const bytes = file instanceof Blob
        ? new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(offset, end)))
        : file.subarray(offset, end);
    HEAPU8.set(bytes, dest);
    if (Module.onPageRead) Module.onPageRead(bytes.length);
    return bytes.length;
  } catch (e) {
    return -1;
  }
});

// clang-format on

class PageFile : public RandomAccessFile {
 public:
  PageFile(std::string name, std::int64_t size) : name_(std::move(name)), size_(size) {}

  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      SystemError& error) override {
    if (offset >= size_) return 0;
    const std::int32_t got = PageFileRead(name_.c_str(), static_cast<double>(offset), dest, length);
    if (got < 0) {
      // The browser's reason (NotReadableError, ...) names no errno: to the
      // people using the page, the file could not be read.
      error = SystemErrorFromErrno(EIO);
      return kReadError;
    }
    return got;
  }

  std::int64_t Size() const override { return size_; }

 private:
  std::string name_;
  std::int64_t size_;
};

}  // namespace

bool OpenPath(const char* path, OpenedPath& opened, SystemError& error) {
  const double size = PageFileSize(path);
  if (size < 0) {
    error = SystemErrorFromErrno(ENOENT);
    return false;
  }
  opened.file = std::make_unique<PageFile>(path, static_cast<std::int64_t>(size));
  opened.stream.reset();
  return true;
}

bool OpenStandardInput(OpenedPath& /*opened*/, SystemError& error) {
  // A web page has no standard input.
  error = SystemErrorFromErrno(EBADF);
  return false;
}

std::unique_ptr<ScratchFile> CreateScratchFile(std::string& /*folder*/, SystemError& error) {
  // Every file of a page can be read at any position: no stream needs a copy.
  error = SystemErrorFromErrno(ENOSYS);
  return nullptr;
}

}  // namespace port
