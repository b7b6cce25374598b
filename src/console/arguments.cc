/*
 * Converts the wide command line to UTF-8 strings with a null-terminated pointer array over them,
 * as argv.
 */
#include "console/arguments.h"

#ifdef _WIN32

#include "port/windows_text.h"

namespace console {

Utf8Arguments::Utf8Arguments(int argc, const wchar_t* const* argv) {
  for (int i = 0; i < argc && argv[i] != nullptr; ++i)
    storage_.push_back(d88::port::ToUtf8(argv[i]));
  // Taken after storage_ stops growing: reallocation may move a short string's characters.
  for (const std::string& argument : storage_) pointers_.push_back(argument.c_str());
  pointers_.push_back(nullptr);
}

}  // namespace console

#endif  // _WIN32
