#include "console/explorer.h"

#include <cstdlib>
#include <cstring>

#include "port/process.h"

namespace console {
namespace {

// D88CUT_TEST_EXPLORER=1 or 0 decides instead: for tests that run the
// program as Explorer would, and for runs that must not wait.
int Forced() {
  const char* value = std::getenv("D88CUT_TEST_EXPLORER");
  if (value == nullptr || value[0] == '\0') return -1;
  return std::strcmp(value, "0") == 0 ? 0 : 1;
}

}  // namespace

bool StartedFromExplorer() {
  if (const int forced = Forced(); forced >= 0) return forced == 1;
  return port::StartedFromExplorer();
}

void WaitForEnter(TextOutput& err, std::FILE* in) {
  err.WriteText(err.Tr("Press Enter to close this window.\n"));
  std::fflush(nullptr);
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

}  // namespace console
