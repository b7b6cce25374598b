#include <cstddef>
#include <string>

#include "console/program_catalogue.h"

// po/ja.po compiled, from ja_catalogue.cc, which the build makes.
extern "C" const unsigned char d88_ja_catalogue[];
extern "C" const std::size_t d88_ja_catalogue_size;

namespace console {

bool ProgramJapaneseCatalogue(std::string& bytes) {
  bytes.assign(reinterpret_cast<const char*>(d88_ja_catalogue), d88_ja_catalogue_size);
  return true;
}

}  // namespace console
