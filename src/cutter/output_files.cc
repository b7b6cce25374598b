#include "cutter/output_files.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "cut/output_file.h"

namespace cutter {
namespace {

class CurrentDirectoryFiles final : public OutputFiles {
 public:
  bool Write(std::string_view name, const std::uint8_t* data, std::size_t size,
             d88::SystemError& error) override {
    std::string reason;
    if (WriteOutputFile(std::string(name).c_str(), data, size, reason)) return true;
    // The output file words its errors itself for now.
    int number = EIO;
    for (int n = 1; n < 256; ++n) {
      if (reason == std::strerror(n)) number = n;
    }
    error = d88::SystemError{number, static_cast<std::uint32_t>(number)};
    return false;
  }
};

}  // namespace

OutputFiles& CurrentDirectory() {
  static CurrentDirectoryFiles files;
  return files;
}

bool MemoryFiles::Write(std::string_view name, const std::uint8_t* data, std::size_t size,
                        d88::SystemError& /*error*/) {
  std::vector<std::uint8_t> bytes(data, data + size);
  for (File& file : files_) {
    if (file.name == name) {
      file.bytes = std::move(bytes);
      return true;
    }
  }
  files_.push_back(File{std::string(name), std::move(bytes)});
  return true;
}

}  // namespace cutter
