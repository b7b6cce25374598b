/*
 * Puts the two places a cut's files go behind OutputFiles: the current directory, each file
 * through port::WriteAtomically, and a list in memory that keeps first-write order.
 */
#include "cutter/output_files.h"

#include <utility>

#include "port/atomic_file.h"

namespace cutter {
namespace {

class CurrentDirectoryFiles final : public OutputFiles {
 public:
  bool Write(std::string_view name, const std::uint8_t* data, std::size_t size,
             d88::SystemError& error) override {
    return port::WriteAtomically(std::string(name).c_str(), data, size, error);
  }
};

}  // namespace

OutputFiles& CurrentDirectory() {
  // One instance, made on first call, serves every caller in the process.
  static CurrentDirectoryFiles files;
  return files;
}

bool MemoryFiles::Write(std::string_view name, const std::uint8_t* data, std::size_t size,
                        d88::SystemError& /*error*/) {
  std::vector<std::uint8_t> bytes(data, data + size);
  // A name written before keeps its place and only its bytes change, so a second image of a disk
  // leaves the order as first cut; this path never fails.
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
