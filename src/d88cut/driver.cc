#include "d88cut/driver.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/system_error_words.h"
#include "console/text_output.h"
#include "port/process.h"

namespace {

namespace fs = std::filesystem;

// Names the program in the usage line when the argument vector does not.
constexpr char kProgramName[] = "d88cut";

const char* ProgramName(int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return kProgramName;
  return argv[0];
}

// Keeps the console window open until the person has read it.
void WaitForEnter(console::TextOutput& err, std::FILE* in) {
  err.WriteText(err.Tr("Press Enter to close this window.\n"));
  std::fflush(nullptr);
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

// Into the folder of the D88 file at `path`; false, having said why, when
// it cannot be. `path` becomes absolute.
bool EnterFolderOf(std::string& path, console::TextOutput& err) {
  std::error_code error;
  const fs::path file = fs::absolute(port::PathOfNative(path), error).lexically_normal();
  if (!error) fs::current_path(file.parent_path(), error);
  if (error) {
    err.WriteText("d88cut: ");
    err.WriteMessage(
        err.Tr("cannot write into the folder of %s: %s\n"),
        {console::TextOutput::Escaped(path), console::TextOutput::Text(console::SystemErrorWords(
                                                 port::SystemErrorOf(error), err.messages()))});
    return false;
  }
  path = port::NativeOfPath(file);
  err.WriteText("d88cut: ");
  err.WriteMessage(err.Tr("the files go into %s\n"),
                   {console::TextOutput::Escaped(port::NativeOfPath(file.parent_path()))});
  return true;
}

}  // namespace

int RunD88Cut(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
              const Launch& launch) {
  if (argc != 2 || argv == nullptr || argv[1] == nullptr) {
    console::TextOutput errText(err);
    // The name is the caller's, and may hold anything: a terminal is not
    // given its control bytes.
    errText.WriteNative("Usage: ");
    errText.WriteEchoedNative(ProgramName(argc, argv));
    errText.WriteNative(" [d88file]\n");
    if (launch.fromExplorer) {
      errText.WriteText("\n");
      errText.WriteText(errText.Tr(
          "To cut the files of a D88 file, drop the D88 file onto d88cut.exe in Explorer.\n"
          "The files are written into the folder the D88 file is in.\n"
          "\n"
          "In a command prompt, name the D88 file after the program:\n"
          "  d88cut.exe \"C:\\path\\disk.d88\"\n"
          "The files are then written into the current folder.\n"
          "\n"));
      WaitForEnter(errText, launch.in);
    }
    return 1;
  }
  // "-" is standard input, as everywhere on the command line; a file
  // dropped in Explorer always has a path of its own.
  if (std::strcmp(argv[1], "-") == 0) return CutStandardInput(argv[1], out, err);
  if (!launch.fromExplorer) return CutImages(argv[1], nullptr, out, err);

  console::TextOutput errText(err);
  std::string path = argv[1];
  const int status = EnterFolderOf(path, errText) ? CutImages(path.c_str(), nullptr, out, err) : 1;
  std::fflush(out);
  WaitForEnter(errText, launch.in);
  return status;
}
