// d88cut started from Explorer on Windows: by a double-click, or with a D88
// file dropped onto d88cut.exe. Windows then gives the program a console of
// its own, which closes the moment the program ends, and a current
// directory the person did not choose.

#ifndef D88_D88CUT_EXPLORER_H_
#define D88_D88CUT_EXPLORER_H_

// Whether Explorer started the program (port::StartedFromExplorer): always
// false elsewhere than Windows. The environment variable
// D88CUT_TEST_EXPLORER, 1 or 0, decides instead where it is set, for tests.
bool StartedFromExplorer();

#endif  // D88_D88CUT_EXPLORER_H_
