// A program's process on Windows.

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "port/process.h"
#include "port/system_error.h"
#include "port/windows_text.h"

namespace port {
namespace {

// A read of a small file, a piece at a time.
constexpr DWORD kReadPiece = 64 * 1024;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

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

// Appends the rest of the file to `bytes`; false past `limit` bytes, or on
// a read error.
bool ReadWhole(HANDLE file, std::size_t limit, std::string& bytes) {
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kReadPiece);
    DWORD got = 0;
    const BOOL read = ReadFile(file, bytes.data() + had, kReadPiece, &got, nullptr);
    bytes.resize(had + got);
    if (!read) return false;
    if (got == 0) return true;
    if (bytes.size() > limit) return false;
  }
}

}  // namespace

Utf8Arguments::Utf8Arguments(int argc, const wchar_t* const* argv) {
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) storage_.push_back(ToUtf8(argv[i]));
  for (const std::string& argument : storage_) pointers_.push_back(argument.c_str());
  pointers_.push_back(nullptr);
}

void ReportWritesPastFileSizeLimit() {}

void ReportWritesToClosedPipes() {}

bool StartedFromExplorer() {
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
}

std::string InterfaceLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? "ja" : "en";
}

std::string ProgramFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return "";
  const std::wstring_view whole(path, length);
  return ToUtf8(whole.substr(0, whole.find_last_of(L"\\/") + 1));
}

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
  const Handle file(CreateFileW(ToWide(path, CP_UTF8).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (file.get() == INVALID_HANDLE_VALUE || GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > limit) {
    return false;
  }
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  if (!ReadWhole(file.get(), limit, bytes)) {
    bytes.clear();
    return false;
  }
  return true;
}

namespace {

// The volume and file index of an open file; none for a console or a pipe,
// which have none.
std::optional<FileIdentity> IdentityOfHandle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (file == INVALID_HANDLE_VALUE || file == nullptr ||
      !GetFileInformationByHandle(file, &information)) {
    return std::nullopt;
  }
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  // No access asked for, and every sharing allowed: only the file's
  // information is read, whoever holds it open. A folder opens only with
  // FILE_FLAG_BACKUP_SEMANTICS.
  const Handle file(CreateFileW(ToWide(path, CP_UTF8).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return IdentityOfHandle(file.get());
}

std::optional<FileIdentity> IdentityOfStandardInput() {
  return IdentityOfHandle(GetStdHandle(STD_INPUT_HANDLE));
}

std::filesystem::path PathOfNative(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string NativeOfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

d88::SystemError SystemErrorOf(const std::error_code& code) {
  if (code.category() == std::system_category())
    return SystemErrorFromWindows(static_cast<DWORD>(code.value()));
  return SystemErrorFromErrno(code.value());
}

}  // namespace port
