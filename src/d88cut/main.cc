#include <csignal>
#include <cstdio>

#include "console/arguments.h"
#include "cut/output_file.h"
#include "d88cut/driver.h"
#include "d88cut/explorer.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  const console::Utf8Arguments arguments(argc, argv);
  RemoveTemporaryFileOnInterrupt();
  Launch launch;
  launch.fromExplorer = StartedFromExplorer();
  return RunD88Cut(arguments.count(), arguments.values(), stdout, stderr, launch);
}
#else
int main(int argc, char** argv) {
  // A file size limit makes a write fail with EFBIG, which is reported,
  // rather than kill the program half-way. So does a reader of standard
  // output that went away (EPIPE, as with `| head -1`): the files are cut
  // all the same.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFileOnInterrupt();
  return RunD88Cut(argc, argv, stdout, stderr);
}
#endif
