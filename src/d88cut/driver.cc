#include "d88cut/driver.h"

#include <cstring>

#include "console/text_output.h"

namespace {

// Names the program in the usage line when the argument vector does not.
constexpr char kProgramName[] = "d88cut";

const char* ProgramName(int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return kProgramName;
  return argv[0];
}

}  // namespace

int RunD88Cut(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) {
    console::TextOutput errText(err);
    // The name is the caller's, and may hold anything: a terminal is not
    // given its control bytes.
    errText.WriteNative("Usage: ");
    errText.WriteEchoedNative(ProgramName(argc, argv));
    errText.WriteNative(" [d88file]\n");
    return 1;
  }
  // "-" is standard input, as everywhere on the command line.
  if (std::strcmp(argv[1], "-") == 0) return CutStandardInput(argv[1], out, err);
  return CutImages(argv[1], nullptr, out, err);
}
