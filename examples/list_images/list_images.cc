// list_images: one line for each disk image of a D88 file, with its index,
// name, media type and disk size, read through the installed d88reader
// library; a line on standard error for each read error, and for a stream
// that was not read to its end, and status 1.
//
//   list_images FILE.d88

#include <d88reader/d88_reader.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A disk name is bytes from the file, perhaps Shift_JIS, perhaps control
// bytes: anything but printable ASCII is written as \xNN, never raw.
void PrintName(const char* name) {
  std::putchar('"');
  for (const char* at = name; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      std::putchar(byte);
    } else {
      std::printf("\\x%02X", byte);
    }
  }
  std::putchar('"');
}

// The library gives the system's errors as numbers, for programs to word in
// their users' language: the C library's words for the errno value, and on
// Windows the error code where no errno value stands for it.
std::string SystemErrorText(const d88::SystemError& error) {
  if (error.number != 0) return std::strerror(error.number);
  return "Windows error " + std::to_string(error.native);
}

std::string OpenErrorText(const d88::OpenError& error) {
  switch (error.code) {
    case d88::OpenError::Code::kNone:
    case d88::OpenError::Code::kNoFile:
      break;
    case d88::OpenError::Code::kCannotOpen:
      return SystemErrorText(error.system);
    case d88::OpenError::Code::kScratchFile: {
      const std::string where = error.folder.empty() ? "" : " in " + error.folder;
      return "cannot make a temporary copy of the stream" + where + ": " +
             SystemErrorText(error.system);
    }
  }
  return "no file";
}

std::string StreamProblemText(const d88::StreamProblem& problem) {
  if (problem.code == d88::StreamProblem::Code::kPastLimit) {
    return "only the first " + std::to_string(problem.limit) + " bytes of the stream were read";
  }
  return "the stream's temporary copy could not be written: " + SystemErrorText(problem.system);
}

// Lines on standard error go after what was listed before them.
void Complain(const char* path, const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "list_images: %s: %s\n", path, what.c_str());
}

// A read error (a failing disk, a pipe that broke) comes back from the call
// that met it, which returns what arrived before it, as at the end of the
// file. Here it gets a line, and the listing is known to be incomplete.
void ComplainOfReadError(const char* path, const d88::ReadError& error) {
  Complain(path, "read error at offset " + std::to_string(error.offset) + ": " +
                     SystemErrorText(error.system));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: list_images FILE.d88\n");
    return 2;
  }
  const char* path = argv[1];
  d88::D88Reader reader;
  if (!reader.Open(path)) {
    Complain(path, OpenErrorText(reader.GetOpenError()));
    return 1;
  }
  bool incomplete = false;
  // Indexing stops at a read error: images past it are not listed.
  if (const auto& error = reader.GetIndexError()) {
    ComplainOfReadError(path, *error);
    incomplete = true;
  }
  for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) {
    const d88::ReadOutcome selected = reader.SelectDisk(index);
    if (selected.error) {
      ComplainOfReadError(path, *selected.error);
      incomplete = true;
    }
    if (!selected) continue;
    std::printf("#%d  ", static_cast<int>(index));
    PrintName(reader.GetDiskName());
    if (const char* media = d88::MediaTypeName(reader.GetMediaType())) {
      std::printf("  %s", media);
    } else {
      std::printf("  0x%02X", static_cast<unsigned>(reader.GetMediaType()));
    }
    std::printf("  %d bytes\n", static_cast<int>(reader.GetDiskSize()));
  }
  // A pipe's bytes past what the reader copies are not read.
  if (const d88::StreamProblem& problem = reader.GetStreamProblem()) {
    Complain(path, StreamProblemText(problem));
    incomplete = true;
  }
  // A full disk or a closed pipe on standard output is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "list_images: cannot write to standard output\n");
    return 1;
  }
  return incomplete ? 1 : 0;
}
