#include "console/complainer.h"

#include <string>

namespace console {

void Complainer::Complain(std::string_view path, std::string_view what) const {
  out_.Flush();
  std::string line(program_);
  line += ": ";
  if (style_ == PathStyle::kEscaped) {
    line.append(path).append(": ").append(what);
    err_.WriteEscapedNative(line);
    err_.WriteNative("\n");
    return;
  }
  err_.WriteNative(line);
  err_.WriteEchoedNative(path);
  line.assign(": ").append(what).append("\n");
  err_.WriteNative(line);
}

}  // namespace console
