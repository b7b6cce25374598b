// The line a program writes about one of the files it was given:
// "PROGRAM: FILE: what", on standard error.

#ifndef D88_CONSOLE_COMPLAINER_H_
#define D88_CONSOLE_COMPLAINER_H_

#include <initializer_list>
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

  // "PROGRAM: PATH: what" and a line end; `what` is the system's or the
  // reader's words, written as the path is.
  void Complain(std::string_view path, std::string_view what) const;
  // The same with the program's words: `pattern` with its pieces, as
  // TextOutput::WriteMessage writes them.
  void Complain(std::string_view path, std::string_view pattern,
                std::initializer_list<TextOutput::Piece> pieces) const;
  // "PROGRAM: what" and a line end: a line about the run itself rather than
  // one of its files, `pattern` with its pieces as TextOutput::WriteMessage
  // writes them.
  void Say(std::string_view pattern, std::initializer_list<TextOutput::Piece> pieces) const;
  // How this program shows text of the command line or the system in its
  // lines: a piece for `text`.
  TextOutput::Piece Native(std::string_view text) const;

 private:
  std::string_view program_;
  TextOutput& out_;
  TextOutput& err_;
  PathStyle style_;
};

// "PROGRAM: what" and a line end on `err`, for a program that has no
// standard output to keep in order with it (Complainer::Say).
void Say(std::string_view program, TextOutput& err, std::string_view pattern,
         std::initializer_list<TextOutput::Piece> pieces);

// Standard output written out: true; else, the GNU way, one line for the
// first write that failed, "PROGRAM: write error: REASON", and false.
bool FinishOutput(std::string_view program, TextOutput& out, TextOutput& err);

}  // namespace console

#endif  // D88_CONSOLE_COMPLAINER_H_
