#include <string>

#include "console/program_catalogue.h"
#include "port/process.h"

namespace console {

// The relative path from the programs' folder to the locale folder is the
// same in the build tree (BUILD/NAME/NAME) as where they are installed.
bool ProgramJapaneseCatalogue(std::string& bytes) {
  const std::string folder = port::ProgramFolder();
  if (folder.empty()) return false;
  return port::ReadSmallFile(folder + D88_LOCALEDIR_FROM_PROGRAM "/ja/LC_MESSAGES/d88cut.mo",
                             kLargestCatalogue, bytes);
}

}  // namespace console
