#include <cstdio>

#include "console/explorer.h"
#include "d88cut/driver.h"
#include "port/atomic_file.h"
#include "port/process.h"

namespace {

int Run(int argc, const char* const* argv) {
  // A file size limit makes a write fail with EFBIG, which is reported,
  // rather than end the program half-way. So does a reader of standard
  // output that went away (EPIPE, as with `| head -1`): the files are cut
  // all the same.
  port::ReportWritesPastFileSizeLimit();
  port::ReportWritesToClosedPipes();
  port::RemoveTemporaryFileOnInterrupt();
  console::Launch launch;
  launch.fromExplorer = console::StartedFromExplorer();
  return d88cut::Run(argc, argv, stdout, stderr, launch);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  const port::Utf8Arguments arguments(argc, argv);
  return Run(arguments.count(), arguments.values());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
