// Files written all or nothing.
//
// The bytes go to a new temporary file ".d88cut-XXXXXX" in the folder of the
// file's name, which is renamed over that name only once it is completely
// written and closed. An existing file of that name is thus either replaced
// whole or left exactly as it was, and a symbolic link of that name is
// replaced rather than written through. One file per platform:
// atomic_file_posix.cc, atomic_file_win32.cc.

#ifndef D88_PORT_ATOMIC_FILE_H_
#define D88_PORT_ATOMIC_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "d88reader/file.h"

namespace port {

// Prefix of the temporary files; no output name of the tool starts with it.
inline constexpr char kTemporaryPrefix[] = ".d88cut-";

// A file written in pieces, at any position, into its temporary file, and
// put in place by Commit; one that is not committed is removed, by the
// destructor or by an interruption (RemoveTemporaryFileOnInterrupt). It
// keeps the permissions of a file it replaces: on POSIX the new file takes
// its mode (a file of mode 0400 stays 0400), while a new file takes the
// usual mode under the umask; on Windows a read-only file is not replaced,
// as the system refuses for any program (EACCES).
//
// A process holds at most one temporary file at a time: the handlers that
// remove it on an interruption know one.
class AtomicFile final : public d88::WritableFile {
 public:
  AtomicFile() = default;
  // Removes the temporary file unless Commit put it in place.
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for `name` (UTF-8 on Windows) in its folder.
  // False with the system's error in `error`.
  bool Create(const std::string& name, d88::SystemError& error);

  bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::int32_t length,
               d88::SystemError& error) override;

  // Reads back what was written, as d88::RandomAccessFile::ReadAt does:
  // for a look at the file before it is put in place.
  std::int32_t ReadAt(std::int64_t offset, std::uint8_t* dest, std::int32_t length,
                      d88::SystemError& error);
  // The bytes written so far: the end of the furthest write.
  std::int64_t Size() const { return size_; }

  // Closes the temporary file and renames it over the name. False with the
  // system's error in `error`, the temporary file removed, and an existing
  // file of the name left as it was.
  bool Commit(d88::SystemError& error);

 private:
  // Closes and removes the temporary file, if there is one.
  void Discard();

  std::string name_;
  std::string temporary_;
  int handle_ = -1;
  std::int64_t size_ = 0;
  // Where the next write() goes, so that pieces written one after another
  // need no seek; -1 where a failed write left it unknown.
  std::int64_t position_ = 0;
};

// Writes `size` bytes from `data` to the file `name`, creating or replacing
// it, through an AtomicFile. On failure returns false with the system's
// error in `error`, and no temporary file is left behind.
bool WriteAtomically(const char* name, const std::uint8_t* data, std::size_t size,
                     d88::SystemError& error);

// From now on, a process that is interrupted while it holds a temporary
// file removes it, leaving an existing file of the name as it was, and then
// ends as the interruption would have ended it. On POSIX that is every
// signal whose default action ends the process and that comes from outside
// it rather than from a fault of its own (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
// and SIGPOLL, SIGPWR and SIGSTKFLT where they exist), re-raised with its
// default action; one the process ignores when this is called stays
// ignored. On Windows it is Ctrl+C, Ctrl+Break and the closing of the
// console, with status STATUS_CONTROL_C_EXIT. A program calls it once, at
// its start, after it has chosen which signals it ignores.
void RemoveTemporaryFileOnInterrupt();

}  // namespace port

#endif  // D88_PORT_ATOMIC_FILE_H_
