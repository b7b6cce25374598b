/*
 * Provides two OutputSink targets: CurrentDirectory() hands out one function-local sink that
 * passes each file by name to WriteOutputFile, and MemoryFiles keeps each written file as a byte
 * vector.
 */
#include "cutter/output_sink.h"

#include <utility>

#include "cutter/output_file.h"

namespace {

class CurrentDirectorySink final : public OutputSink {
 public:
  bool Write(std::string_view name, const std::uint8_t* data, std::size_t size,
             std::string& reason) override {
    return WriteOutputFile(std::string(name).c_str(), data, size, reason);
  }
};

}  // namespace

OutputSink& CurrentDirectory() {
  static CurrentDirectorySink sink;
  return sink;
}

// A name already held gets its bytes replaced, so each name is listed once; this sink never fails,
// so `reason` stays untouched.
bool MemoryFiles::Write(std::string_view name, const std::uint8_t* data, std::size_t size,
                        std::string& /*reason*/) {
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
