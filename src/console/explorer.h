// A program started from Explorer on Windows: by a double-click, or with
// files dropped onto its .exe. Windows then gives the program a console of
// its own, which closes the moment the program ends, and a current
// directory the person did not choose.

#ifndef D88_CONSOLE_EXPLORER_H_
#define D88_CONSOLE_EXPLORER_H_

#include <cstdio>

#include "console/text_output.h"

namespace console {

// How a program was started.
struct Launch {
  // By Explorer, in a console window of its own that closes when the
  // program ends: the program says how to use it where it was given
  // nothing, works beside the files dropped onto it rather than in the
  // current directory, and waits for Enter on `in` before it ends.
  bool fromExplorer = false;
  std::FILE* in = stdin;
};

// Whether Explorer started the program (port::StartedFromExplorer): always
// false elsewhere than Windows. The environment variable
// D88CUT_TEST_EXPLORER, 1 or 0, decides instead where it is set, for tests
// and for runs that must not wait.
bool StartedFromExplorer();

// Keeps the console window open until the person has read it: says so on
// `err`, and reads `in` up to a line end.
void WaitForEnter(TextOutput& err, std::FILE* in);

}  // namespace console

#endif  // D88_CONSOLE_EXPLORER_H_
