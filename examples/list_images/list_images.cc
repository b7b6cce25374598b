// list_images: one line for each disk image of a D88 file, with its index,
// name, media type and disk size, read through the installed d88reader
// library; a line on standard error for each read error, and status 1.
//
//   list_images FILE.d88

#include <d88reader/d88_reader.h>

#include <cstdint>
#include <cstdio>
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

// A read error (a failing disk, a pipe that broke) comes to the reader's
// reporter during the call that met it; the call itself returns what arrived
// before it, as at the end of the file. Here it gets a line, and the listing
// is known to be incomplete.
class ErrorLines : public d88::D88Reader::Reporter {
 public:
  explicit ErrorLines(const char* path) : path_(path) {}
  void ReadError(std::int64_t offset, const std::string& reason) override {
    std::fflush(stdout);
    std::fprintf(stderr, "list_images: %s: read error at offset %lld: %s\n", path_,
                 static_cast<long long>(offset), reason.c_str());
    met = true;
  }
  bool met = false;

 private:
  const char* path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: list_images FILE.d88\n");
    return 2;
  }
  d88::D88Reader reader;
  ErrorLines errors(argv[1]);
  reader.SetReporter(&errors);
  if (!reader.Open(argv[1])) {
    std::fprintf(stderr, "list_images: %s: %s\n", argv[1], reader.GetOpenError());
    return 1;
  }
  for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) {
    if (!reader.SelectDisk(index)) continue;
    std::printf("#%d  ", static_cast<int>(index));
    PrintName(reader.GetDiskName());
    if (const char* media = d88::MediaTypeName(reader.GetMediaType())) {
      std::printf("  %s", media);
    } else {
      std::printf("  0x%02X", static_cast<unsigned>(reader.GetMediaType()));
    }
    std::printf("  %d bytes\n", static_cast<int>(reader.GetDiskSize()));
  }
  // A full disk or a closed pipe on standard output is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "list_images: cannot write to standard output\n");
    return 1;
  }
  return errors.met ? 1 : 0;
}
