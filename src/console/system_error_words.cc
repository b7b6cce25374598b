#include "console/system_error_words.h"

#include <cerrno>
#include <string_view>

#include "port/console.h"

namespace console {
namespace {

// The errors people meet with files, in the C library's English words.
struct Worded {
  int number;
  std::string_view words;
};

constexpr Worded kWorded[] = {
    // TRANSLATORS: why a file cannot be opened or written, as the system says.
    {ENOENT, TrNoop("No such file or directory")},
    // TRANSLATORS: why a file cannot be opened or written, as the system says.
    {EACCES, TrNoop("Permission denied")},
    // TRANSLATORS: why a file cannot be opened or written: a folder has its name.
    {EISDIR, TrNoop("Is a directory")},
    // TRANSLATORS: why a file cannot be opened or written: a part of its path is a file.
    {ENOTDIR, TrNoop("Not a directory")},
    // TRANSLATORS: why a file cannot be written: the disk is full.
    {ENOSPC, TrNoop("No space left on device")},
    // TRANSLATORS: why a file cannot be written: the disk is mounted read-only.
    {EROFS, TrNoop("Read-only file system")},
#ifdef EDQUOT
    // TRANSLATORS: why a file cannot be written: the user's share of the disk is used up.
    {EDQUOT, TrNoop("Disk quota exceeded")},
#endif
    // TRANSLATORS: why a file cannot be written: the file size limit is reached.
    {EFBIG, TrNoop("File too large")},
    // TRANSLATORS: why a file cannot be read or written: the device failed.
    {EIO, TrNoop("Input/output error")},
    // TRANSLATORS: why output cannot be written: nothing reads it any more.
    {EPIPE, TrNoop("Broken pipe")},
};

struct Named {
  int number;
  const char* name;
};

// errno values by name; the same name on every platform, whatever its value.
constexpr Named kNamed[] = {
    {ENOENT, "ENOENT"},       {EACCES, "EACCES"},
    {EISDIR, "EISDIR"},       {ENOTDIR, "ENOTDIR"},
    {ENOSPC, "ENOSPC"},       {EROFS, "EROFS"},
#ifdef EDQUOT
    {EDQUOT, "EDQUOT"},
#endif
    {EFBIG, "EFBIG"},         {EIO, "EIO"},
    {EPIPE, "EPIPE"},         {EPERM, "EPERM"},
    {EEXIST, "EEXIST"},       {EBADF, "EBADF"},
    {EBUSY, "EBUSY"},         {EINVAL, "EINVAL"},
    {ENOMEM, "ENOMEM"},       {EMFILE, "EMFILE"},
    {ENFILE, "ENFILE"},       {ENAMETOOLONG, "ENAMETOOLONG"},
    {ELOOP, "ELOOP"},         {ENXIO, "ENXIO"},
    {ENODEV, "ENODEV"},       {EXDEV, "EXDEV"},
    {ENOTEMPTY, "ENOTEMPTY"}, {EAGAIN, "EAGAIN"},
    {EINTR, "EINTR"},         {ESPIPE, "ESPIPE"},
    {EOVERFLOW, "EOVERFLOW"}, {ETXTBSY, "ETXTBSY"},
};

}  // namespace

std::string SystemErrorWords(const d88::SystemError& error, const Messages& messages) {
  for (const Worded& worded : kWorded) {
    if (error.number == worded.number) return std::string(messages.Tr(worded.words));
  }
  return port::SystemErrorText(error);
}

std::string SystemErrorCode(const d88::SystemError& error) {
  if (!error) return std::string();
  for (const Named& named : kNamed) {
    if (error.number == named.number) return named.name;
  }
  if (error.number != 0) return "errno_" + std::to_string(error.number);
  return "windows_" + std::to_string(error.native);
}

}  // namespace console
