#include <csignal>
#include <cstdio>

#include "console/arguments.h"
#include "d88cut/driver.h"
#include "d88cut/explorer.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  const console::Utf8Arguments arguments(argc, argv);
  Launch launch;
  launch.fromExplorer = StartedFromExplorer();
  return RunD88Cut(arguments.count(), arguments.values(), stdout, stderr, launch);
}
#else
int main(int argc, char** argv) {
  // A file size limit makes a write fail with EFBIG, which is reported,
  // rather than kill the program half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  return RunD88Cut(argc, argv, stdout, stderr);
}
#endif
