// The line a program writes about one of the files it was given:
// "PROGRAM: FILE: what", on standard error.

#ifndef D88_CONSOLE_COMPLAINER_H_
#define D88_CONSOLE_COMPLAINER_H_

#include <string_view>

#include "console/text_output.h"

namespace console {

// How the line shows the file's name and what follows it. Each program
// keeps the way its scripts have always seen.
enum class PathStyle {
  // The name as given into a pipe or a file, where scripts match it, and
  // escaped on a terminal (TextOutput::WriteEchoedNative); what follows as
  // it is. d88cut's way.
  kEchoed,
  // The whole line with its control bytes escaped wherever it goes
  // (TextOutput::WriteEscapedNative). d88info's way.
  kEscaped,
};

class Complainer {
 public:
  // `program` names the program in each line; `out` is its standard output,
  // flushed before each line, so that where the two streams meet the line
  // follows what was printed before it.
  Complainer(std::string_view program, TextOutput& out, TextOutput& err, PathStyle style)
      : program_(program), out_(out), err_(err), style_(style) {}

  // "PROGRAM: PATH: what" and a line end.
  void Complain(std::string_view path, std::string_view what) const;

 private:
  std::string_view program_;
  TextOutput& out_;
  TextOutput& err_;
  PathStyle style_;
};

}  // namespace console

#endif  // D88_CONSOLE_COMPLAINER_H_
