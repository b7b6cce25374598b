// Loaded into a program under test with LD_PRELOAD, makes its writes to
// certain files stall for ever, as a write to a hung network file system
// does: a test can then act on the program while such a file is being
// written, such as send it a signal. The files are those whose name (the
// last part of their path) starts with the text of D88TEST_STALL_WRITES_TO;
// writes to any other file go on as ever.

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

bool Stalls(int fd) {
  const char* prefix = getenv("D88TEST_STALL_WRITES_TO");
  if (prefix == nullptr || prefix[0] == '\0') return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* slash = strrchr(target, '/');
  const char* name = slash != nullptr ? slash + 1 : target;
  return strncmp(name, prefix, strlen(prefix)) == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (Stalls(fd)) {
    // Signals still come, and their handlers run.
    for (;;) pause();
  }
  return next(fd, data, size);
}
