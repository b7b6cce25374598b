#include <cstdio>

#include "d88info/d88info.h"
#include "port/process.h"

namespace {

int Run(int argc, const char* const* argv) {
  // A file size limit makes a write fail with EFBIG, which is reported,
  // rather than end the program half-way.
  port::ReportWritesPastFileSizeLimit();
  return d88info::Run(argc, argv, stdout, stderr);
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
