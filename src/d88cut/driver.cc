#include "d88cut/driver.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "console/complainer.h"
#include "console/system_error_words.h"
#include "console/text_output.h"
#include "port/process.h"

namespace d88cut {

namespace {

namespace fs = std::filesystem;

// Names the program in the usage line when the argument vector does not.
constexpr char kProgramName[] = "d88cut";

const char* ProgramName(int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return kProgramName;
  return argv[0];
}

// Into the folder of the D88 file at `path`; false, having said why, when
// it cannot be. `path` becomes absolute.
bool EnterFolderOf(std::string& path, console::TextOutput& err) {
  std::error_code error;
  const fs::path file = fs::absolute(port::PathOfNative(path), error).lexically_normal();
  if (!error) fs::current_path(file.parent_path(), error);
  if (error) {
    console::Say(
        kProgramName, err, err.Tr("cannot write into the folder of %s: %s"),
        {console::TextOutput::Escaped(path), console::TextOutput::Text(console::SystemErrorWords(
                                                 port::SystemErrorOf(error), err.messages()))});
    return false;
  }
  path = port::NativeOfPath(file);
  console::Say(kProgramName, err, err.Tr("the files go into %s"),
               {console::TextOutput::Escaped(port::NativeOfPath(file.parent_path()))});
  return true;
}

// Whether `text` names something in the file system, as the cut would open
// it; where that cannot be told, it is taken to: the cut then says why it
// cannot be read.
bool NamesAFile(const char* text) {
  std::error_code error;
  return fs::symlink_status(port::PathOfNative(text), error).type() != fs::file_type::not_found;
}

// Standard output written out, or, the GNU way, one line for the first
// write that failed and status 1.
int Finish(console::TextOutput& out, std::FILE* err) {
  console::TextOutput errText(err);
  if (console::FinishOutput(kProgramName, out, errText)) return 0;
  std::fflush(nullptr);
  return 1;
}

// The answer to --help or --version on standard output.
int ShowHelpOrVersion(std::string_view option, std::FILE* out, std::FILE* err) {
  console::TextOutput outText(out);
  if (option == "--version") {
    outText.WriteNative(std::string(kProgramName) + " " + D88_VERSION + "\n");
    return Finish(outText, err);
  }
  // The usage line is the one a wrong argument count gets, in every
  // language.
  outText.WriteNative(std::string("Usage: ") + kProgramName + " [d88file]\n");
  outText.WriteText(outText.Tr(
      // TRANSLATORS: d88cut --help, after the usage line. "-", "IMD ",
      // "d88info", "d88info --json" and "man d88cut" are typed as they are.
      "Cuts the files of Disk A and Disk B out of a D88 file, a raw 2D image or an\n"
      "ImageDisk file into the current directory. A d88file of - is standard input.\n"
      "\n"
      "What a file is, its bytes tell: a D88 file starts with a sound image header;\n"
      "one that ends inside an image is cut short, which a line says, and what it\n"
      "holds is cut. A file of exactly 327680 bytes without one is a raw 2D image,\n"
      "one that starts with \"IMD \" an ImageDisk file. A sector the dump marks bad,\n"
      "or that holds the filler a dumping tool writes for a sector it could not\n"
      "read, is written as the dump holds it, and named on standard error.\n"
      "\n"
      "d88info shows what each image of a file is, and why d88cut passes over one;\n"
      "d88info --json tells a script whether all six files come out whole.\n"
      "All the details: man d88cut\n"));
  return Finish(outText, err);
}

}  // namespace

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        const console::Launch& launch) {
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
      console::WaitForEnter(errText, launch.in);
    }
    return 1;
  }
  // --help and --version as GNU programs answer them, but for a file of
  // that name, which is cut as ever.
  if ((std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0) &&
      !NamesAFile(argv[1]))
    return ShowHelpOrVersion(argv[1], out, err);
  // "-" is standard input, as everywhere on the command line; a file
  // dropped in Explorer always has a path of its own.
  if (std::strcmp(argv[1], "-") == 0) {
    return cutter::CutImages(facts::Source::StandardInput(argv[1]), out, err);
  }
  if (!launch.fromExplorer) return cutter::CutImages(facts::Source::Path(argv[1]), out, err);

  console::TextOutput errText(err);
  std::string path = argv[1];
  const int status =
      EnterFolderOf(path, errText) ? cutter::CutImages(facts::Source::Path(path), out, err) : 1;
  std::fflush(out);
  console::WaitForEnter(errText, launch.in);
  return status;
}

}  // namespace d88cut
