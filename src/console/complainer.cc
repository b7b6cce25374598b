/*
 * Writes the programs' lines on standard error. Complain puts the path and words after the program
 * name in the chosen PathStyle, Say writes a line about the run, and FinishOutput reports a failed
 * standard output through Say.
 */
#include "console/complainer.h"

#include <string>

#include "console/system_error_words.h"

namespace console {

void Complainer::Complain(std::string_view path, std::string_view what) const {
  out_.Flush();
  std::string line(program_);
  line += ": ";
  // Escaped: the whole line is joined first so one WriteEscapedNative escapes the program name and
  // `what` too; only the line end goes out raw.
  if (style_ == PathStyle::kEscaped) {
    line.append(path).append(": ").append(what);
    err_.WriteEscapedNative(line);
    err_.WriteNative("\n");
    return;
  }
  // Echoed: only the path goes through WriteEchoedNative; the prefix and `what` are written as
  // they are.
  err_.WriteNative(line);
  err_.WriteEchoedNative(path);
  line.assign(": ").append(what).append("\n");
  err_.WriteNative(line);
}

void Complainer::Complain(std::string_view path, std::string_view pattern,
                          std::initializer_list<TextOutput::Piece> pieces) const {
  out_.Flush();
  err_.WriteNative(std::string(program_) + ": ");
  if (style_ == PathStyle::kEscaped) {
    err_.WriteEscapedNative(path);
  } else {
    err_.WriteEchoedNative(path);
  }
  err_.WriteNative(": ");
  err_.WriteMessage(pattern, pieces);
  err_.WriteNative("\n");
}

void Complainer::Say(std::string_view pattern,
                     std::initializer_list<TextOutput::Piece> pieces) const {
  out_.Flush();
  console::Say(program_, err_, pattern, pieces);
}

void Say(std::string_view program, TextOutput& err, std::string_view pattern,
         std::initializer_list<TextOutput::Piece> pieces) {
  err.WriteNative(std::string(program) + ": ");
  err.WriteMessage(pattern, pieces);
  err.WriteNative("\n");
}

bool FinishOutput(std::string_view program, TextOutput& out, TextOutput& err) {
  if (out.Finish()) return true;
  Say(program, err, err.Tr("write error: %s"),
      {TextOutput::Text(SystemErrorWords(out.error(), err.messages()))});
  return false;
}

TextOutput::Piece Complainer::Native(std::string_view text) const {
  // Matches how the plain Complain shows `what` in this style.
  return style_ == PathStyle::kEscaped ? TextOutput::Escaped(text) : TextOutput::Native(text);
}

}  // namespace console
