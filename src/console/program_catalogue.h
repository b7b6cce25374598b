// Where a program's Japanese catalogue comes from, as the build chose
// (CMakeLists.txt): the .mo file installed for it, found from the program's
// own folder (program_catalogue_installed.cc), or the copy of po/ja.po
// compiled into it (program_catalogue_carried.cc: on Windows, where programs
// travel without an installed tree beside them, and in the web page's
// WebAssembly, which has no files of its own).

#ifndef D88_CONSOLE_PROGRAM_CATALOGUE_H_
#define D88_CONSOLE_PROGRAM_CATALOGUE_H_

#include <cstddef>
#include <string>

namespace console {

// A catalogue file larger than this is none: the Japanese one is some 20
// KiB, and a file is read whole into memory.
inline constexpr std::size_t kLargestCatalogue = 1 << 20;

// The catalogue's bytes, or false when there are none to be had.
bool ProgramJapaneseCatalogue(std::string& bytes);

}  // namespace console

#endif  // D88_CONSOLE_PROGRAM_CATALOGUE_H_
