#include "d88cut/explorer.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <initializer_list>
#include <string>
#endif

namespace {

// D88CUT_TEST_EXPLORER=1 or 0 decides instead: for tests that run the
// program as Explorer would, and for runs that must not wait.
int Forced() {
  const char* value = std::getenv("D88CUT_TEST_EXPLORER");
  if (value == nullptr || value[0] == '\0') return -1;
  return std::strcmp(value, "0") == 0 ? 0 : 1;
}

#ifdef _WIN32

// The file name of the process that started this one, or "".
std::wstring ParentName() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return L"";
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  std::wstring name;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && parent != 0;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) name = entry.szExeFile;
  }
  CloseHandle(snapshot);
  return name;
}

#endif

}  // namespace

bool StartedFromExplorer() {
  if (const int forced = Forced(); forced >= 0) return forced == 1;
#ifdef _WIN32
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  // A redirected stream means a command line or a script started it, even
  // in a console of its own (start /b, a scheduled task).
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(stream), &mode)) return false;
  }
  // A console of its own comes with other starts too (a scheduled task, a
  // program's CreateProcess, wine's from a Unix shell), where nobody may be
  // there to press Enter.
  return CompareStringOrdinal(ParentName().c_str(), -1, L"explorer.exe", -1, TRUE) == CSTR_EQUAL;
#else
  return false;
#endif
}
