// Fuzz target for the whole d88cut run.
//
// The input is the D88 file (or describes a raw 2D image: fuzz/fuzz_file.h).
// The run happens in a private output directory
// that holds nothing else; the input file lies outside it. Afterwards the
// directory must hold only regular files named by the catalogue, no
// temporary file, and each file exactly the bytes a reader of its own finds
// for the last image that cut it. The directory is emptied for the next
// input.
//
// Then the run goes through the file the input describes (fuzz/fuzz_file.h:
// perhaps a large sparse layout) with the faults it asks for, over files of
// every catalogue name that are already there. A file is either replaced
// whole by the bytes of a run of some image, or left exactly as it was;
// without a bad stretch, the run ends with 0 and leaves what a sound run
// leaves.
//
// d88cut writes into the current directory, so the target changes it: the
// paths on its command line are made absolute first, and crashes land in
// the directory it was started in unless -artifact_prefix says otherwise.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalogue/cut_catalogue.h"
#include "cutter/cut_images.h"
#include "d88cut/driver.h"
#include "d88reader/d88_reader.h"
#include "facts/file_facts.h"
#include "fuzz/fuzz_file.h"
#include "fuzz/fuzz_support.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

// The output directory, made once and made the current directory.
const fs::path& OutputDir() {
  static const fs::path dir = [] {
    fs::path path = fuzz::PrivateDir() / "out";
    fs::create_directory(path);
    fuzz::Check(::chdir(path.c_str()) == 0, "cannot enter the output directory");
    return path;
  }();
  return dir;
}

std::FILE* NullStream() {
  static std::FILE* stream = std::fopen("/dev/null", "w");
  fuzz::Check(stream != nullptr, "cannot open /dev/null");
  return stream;
}

bool HasMark(const Bytes& boot, std::int32_t delivered, const catalogue::DiskMark& mark) {
  if (delivered < mark.End()) return false;
  return std::equal(
      mark.text.begin(), mark.text.end(), boot.begin() + static_cast<std::ptrdiff_t>(mark.position),
      [](char text, std::uint8_t byte) { return static_cast<std::uint8_t>(text) == byte; });
}

// The files a run on the file `reader` has open must leave: for each image in
// file order, the runs of its disk's table that deliver anything, the later
// image winning. A run delivers what ReadSectors delivers over the sectors
// 1..16 of each track, cut to the requested size. Every file any image's run
// makes goes to `candidates`. The reader must meet no read error.
Files ExpectedFiles(d88::D88Reader& reader,
                    std::map<std::string, std::set<Bytes>>* candidates = nullptr) {
  using catalogue::CylinderOf;
  using catalogue::HeadOf;
  Files files;
  static Bytes run(catalogue::kSectorBufferSize);
  for (std::int32_t index = 0; index < reader.GetDiskCount(); ++index) {
    const d88::ReadOutcome selected = reader.SelectDisk(index);
    fuzz::Check(!selected.error, "a sound file meets no read error");
    if (!selected) continue;
    Bytes boot(catalogue::kSectorBytes);
    const d88::ReadResult bootRead = reader.ReadSector(
        catalogue::kBootTrack, CylinderOf(catalogue::kBootTrack), HeadOf(catalogue::kBootTrack),
        catalogue::kBootSector, catalogue::kSizeCode, boot.data(), catalogue::kSectorBytes);
    fuzz::Check(!bootRead.error, "a sound file meets no read error");
    std::span<const catalogue::CutEntry> table;
    if (HasMark(boot, bootRead.bytes, catalogue::kDiskAMark)) {
      table = catalogue::kDiskATable;
    } else if (HasMark(boot, bootRead.bytes, catalogue::kDiskBMark)) {
      table = catalogue::kDiskBTable;
    }
    for (const catalogue::CutEntry& entry : table) {
      const std::int32_t wanted = entry.offset + entry.size;
      const d88::ReadResult read =
          reader.ReadSectors(entry.track, CylinderOf(entry.track), HeadOf(entry.track),
                             entry.sector, catalogue::kSizeCode, run.data(), wanted,
                             d88::SectorRange{catalogue::kFirstSector, catalogue::kLastSector});
      fuzz::Check(!read.error, "a sound file meets no read error");
      if (read.bytes <= 0) continue;
      const std::int32_t usable = std::min(read.bytes, wanted) - entry.offset;
      const std::string name(entry.name);
      files[name] =
          Bytes(run.begin() + entry.offset, run.begin() + entry.offset + std::max(usable, 0));
      if (candidates != nullptr) (*candidates)[name].insert(files[name]);
    }
  }
  return files;
}

// A file of every name of the catalogue, holding what no run makes.
const Bytes kOlderFile = {'o', 'l', 'd'};

void EmptyDir(const fs::path& dir) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    fs::remove(entry.path(), error);
  fuzz::Check(fs::is_empty(dir), "the output directory is emptied for the next input");
}

void CutWithFaults(const std::uint8_t* data, std::size_t size, const fs::path& out) {
  const fuzz::FileLayout layout = fuzz::FileLayout::Of(data, size);
  const d88test::Faults faults = fuzz::FaultsOf(data, size, layout.size());
  std::size_t names = 0;
  for (const catalogue::DiskKind& kind : catalogue::kDiskKinds) {
    for (const catalogue::CutEntry& entry : kind.table) {
      d88test::WriteFile(out / entry.name, kOlderFile);
      ++names;
    }
  }
  const int status = cutter::CutImages(
      facts::Source::File("layout", std::make_unique<fuzz::LayoutFile>(layout, faults)),
      NullStream(), NullStream());

  d88::D88Reader sound;
  fuzz::Check(sound.Open(std::make_unique<fuzz::LayoutFile>(layout, d88test::Faults{})),
              "a file in memory opens");
  std::map<std::string, std::set<Bytes>> candidates;
  Files expected = ExpectedFiles(sound, &candidates);
  std::size_t seen = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    const Bytes bytes = d88test::ReadFile(entry.path());
    fuzz::Check(bytes == kOlderFile || candidates[name].count(bytes) == 1,
                "a file is replaced whole by some image's run, or left as it was");
    if (faults.badFrom < 0) {
      const auto wanted = expected.find(name);
      fuzz::Check(bytes == (wanted != expected.end() ? wanted->second : kOlderFile),
                  "without a read error a run leaves what a sound run leaves");
    }
    ++seen;
  }
  fuzz::Check(seen == names, "no file more, none less");
  if (faults.badFrom < 0) fuzz::Check(status == 0, "short reads are no read errors");
  EmptyDir(out);
}

// libFuzzer's flags that name a file or directory that it reads or writes
// while inputs run; the first, the start of the paths of crashes.
constexpr std::string_view kArtifactPrefix = "-artifact_prefix=";
constexpr std::string_view kPathFlags[] = {
    kArtifactPrefix, "-exact_artifact_path=", "-features_dir=", "-merge_control_file=", "-dict="};

// `path` from the current directory; "" is the directory itself.
std::string Absolute(std::string_view path) {
  const fs::path here = fs::current_path();
  return path.empty() ? here.string() + "/" : (here / path).string();
}

}  // namespace

// libFuzzer reads its command line after this: the corpus directories, input
// files and paths of flags become absolute while the current directory is
// still the one they are relative to.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  bool artifactPrefix = false;
  // The arguments after -ignore_remaining_args=1 are not libFuzzer's.
  bool libFuzzers = true;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (i > 0 && libFuzzers) {
      if (!argument.starts_with("-")) argument = Absolute(argument);
      for (std::string_view flag : kPathFlags) {
        if (argument.starts_with(flag)) {
          argument = std::string(flag) + Absolute(std::string_view(argument).substr(flag.size()));
        }
      }
      artifactPrefix = artifactPrefix || argument.starts_with(kArtifactPrefix);
      libFuzzers = argument != "-ignore_remaining_args=1";
    }
    arguments.push_back(std::move(argument));
  }
  // Without one, crashes would land in the output directory, which goes
  // when the target ends.
  if (!artifactPrefix && !arguments.empty()) {
    arguments.insert(arguments.begin() + 1, std::string(kArtifactPrefix) + Absolute(""));
  }
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = fuzz::WriteInputFile(data, size);
  const fs::path& out = OutputDir();

  const char* const argv[] = {"d88cut", path, nullptr};
  fuzz::Check(d88cut::Run(2, argv, NullStream(), NullStream()) == 0,
              "a run on a readable file ends with 0");

  d88::D88Reader reader;
  fuzz::Check(reader.Open(path), "a readable file opens");
  const Files expected = ExpectedFiles(reader);
  std::size_t seen = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    const auto wanted = expected.find(name);
    fuzz::Check(wanted != expected.end(),
                "only files the catalogue names, of a disk that has them");
    fuzz::Check(entry.is_regular_file() && !entry.is_symlink(), "output files are regular files");
    fuzz::Check(d88test::ReadFile(entry.path()) == wanted->second,
                "an output file holds its run's bytes");
    ++seen;
  }
  fuzz::Check(seen == expected.size(), "every run that delivers makes its file");
  EmptyDir(out);

  CutWithFaults(data, size, out);
  return 0;
}
