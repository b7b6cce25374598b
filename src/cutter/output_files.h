// Where the files of a cut go: the current directory for the d88cut
// program, memory for a program that hands them on itself, such as the web
// page.

#ifndef D88_CUTTER_OUTPUT_FILES_H_
#define D88_CUTTER_OUTPUT_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "d88reader/file.h"

namespace cutter {

class OutputFiles {
 public:
  virtual ~OutputFiles() = default;

  // Creates the file `name`, or replaces one of that name whole, with `size`
  // bytes from `data`. On failure returns false with the system's error in
  // `error`, and an existing file of that name is left as it was.
  virtual bool Write(std::string_view name, const std::uint8_t* data, std::size_t size,
                     d88::SystemError& error) = 0;
};

// The process's current directory, each file written all or nothing
// (port/atomic_file.h).
OutputFiles& CurrentDirectory();

// Files kept in memory in the order they were first written; a later file
// of a name replaces the bytes of the earlier one, as it would on disk.
class MemoryFiles final : public OutputFiles {
 public:
  struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };

  bool Write(std::string_view name, const std::uint8_t* data, std::size_t size,
             d88::SystemError& error) override;

  const std::vector<File>& files() const { return files_; }

 private:
  std::vector<File> files_;
};

}  // namespace cutter

#endif  // D88_CUTTER_OUTPUT_FILES_H_
