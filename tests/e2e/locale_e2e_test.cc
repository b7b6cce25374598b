// d88info and d88cut in the user's language: the built programs run as
// child processes in the C locale, in Japanese (installed, and not
// installed), and in a UTF-8 locale of no language they have words in.
// Both programs' text comes in the locale's character set, into a file as
// onto a terminal; their words in Japanese where asked; the JSON document
// and the files d88cut cuts never change.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/expected_cut.h"
#include "support/image_builder.h"
#include "support/sparse_file.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using d88test::ChildOptions;
using d88test::ChildOutcome;

struct LocaleCase {
  const char* name;
  std::vector<std::string> environment;
  // A locale that must be installed for the case, or null.
  const char* installed;
  // The locales that exist are none at all (LOCPATH names an empty folder):
  // what a container without generated locales has.
  bool noLocales;
  bool japanese;  // the programs' words in Japanese
  bool utf8;      // the programs' text in UTF-8 (else the C locale's: bytes as they are)
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

bool IsInstalled(const char* locale) {
  const locale_t handle = newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(nullptr));
  if (handle == static_cast<locale_t>(nullptr)) return false;
  freelocale(handle);
  return true;
}

// UTF-8 text in the character set `to`, as iconv names it.
std::string Converted(const std::string& utf8, const char* to) {
  const iconv_t converter = iconv_open(to, "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* next = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
  iconv_close(converter);
  EXPECT_NE(result, static_cast<std::size_t>(-1)) << utf8;
  out.resize(out.size() - outLeft);
  return out;
}

// "ゲーム", the disk's name, in Shift_JIS and in UTF-8.
const std::string kNameShiftJis = "\x83\x51\x81\x5B\x83\x80";
const std::string kNameUtf8 = "ゲーム";

d88test::Image DamagedDiskA() {
  d88test::Image image = expected::DiskA();
  image.name = kNameShiftJis;
  expected::Damage(image);
  return image;
}

// The words of each report line of the damaged disk, in each language.
struct Words {
  std::string images;
  std::string image;
  std::string files;
  std::map<int, std::string> odd;  // map lines of tracks that are not plain
  std::string plainTrack;          // "track %d: 16 sectors  MFM" for a plain one
};

std::string PlainMapLine(const std::string& pattern, int track) {
  std::string line = pattern;
  line.replace(line.find("%d"), 2, std::to_string(track));
  return "      " + line + "  C" + std::to_string(track >> 1) + " H" + std::to_string(track & 1) +
         " R1-16 N1\n";
}

Words EnglishWords(const std::string& name) {
  return {
      "set.d88: 1 image\n",
      "#0  offset 0  size 218132  2D  tracks 50  \"" + name +
          "\"  Disk A, boot sector: ID CRC error\n",
      "      DRIVER 3072/3072  MAIN 7168/7168 (track 23 sector 5: data CRC error)"
      "  OP 768/1792 (track 14 sector 6 missing)  ED 4096/7424 (track 20 sector 1: 100 of 256 "
      "bytes)\n",
      {
          {0,
           "      track 0: 16 sectors  MFM  C0 H0 R1-16 N1  R1: ID CRC error  R9: deleted data\n"},
          {3, "      track 3: 16 sectors  mixed  C1 H1 R1-16 N1\n"},
          {4, "      track 4: 16 sectors  FM  C2 H0 R1-16 N1\n"},
          {5, "      track 5: 17 sectors  MFM  C2 H1 R1-16,3 N1  R3: duplicate ID\n"},
          {7, "      track 7: 16 sectors  MFM  C2 H1 R1 N1  C3 H1 R2-16 N1  R1: ID says C2 H1\n"},
          {9, "      track 9: 16 sectors  MFM  C4 H1 R1-16 N1  R4: count 20\n"},
          {11, "      track 11: 16 sectors  MFM  C5 H1 R1-16 N1  R2: status 0x40\n"},
          {14, "      track 14: 15 sectors  MFM  C7 H0 R1-5,7-16 N1\n"},
          {20, "      track 20: 16 sectors  MFM  C10 H0 R1-16 N1  R1: 100 of 256 bytes\n"},
          {23, "      track 23: 16 sectors  MFM  C11 H1 R1-16 N1  R5: data CRC error\n"},
          {24, "      track 24: 16 sectors  MFM  C12 H0 R1-16 N1  R2: no data mark\n"},
      },
      "track %d: 16 sectors  MFM"};
}

Words JapaneseWords() {
  return {
      "set.d88: イメージ 1 個\n",
      "#0  オフセット 0  サイズ 218132  2D  トラック数 50  \"ゲーム\"  Disk A、ブートセクタ: ID "
      "CRC エラー\n",
      "      DRIVER 3072/3072  MAIN 7168/7168 (トラック 23 セクタ 5: データ CRC エラー)"
      "  OP 768/1792 (トラック 14 セクタ 6 がありません)  ED 4096/7424 (トラック 20 セクタ 1: 256 "
      "バイト中 100 バイト)\n",
      {
          {0,
           "      トラック 0: 16 セクタ  MFM  C0 H0 R1-16 N1  R1: ID CRC エラー  R9: 削除データ\n"},
          {3, "      トラック 3: 16 セクタ  混在  C1 H1 R1-16 N1\n"},
          {4, "      トラック 4: 16 セクタ  FM  C2 H0 R1-16 N1\n"},
          {5, "      トラック 5: 17 セクタ  MFM  C2 H1 R1-16,3 N1  R3: ID の重複\n"},
          {7, "      トラック 7: 16 セクタ  MFM  C2 H1 R1 N1  C3 H1 R2-16 N1  R1: ID は C2 H1\n"},
          {9, "      トラック 9: 16 セクタ  MFM  C4 H1 R1-16 N1  R4: セクタ数 20\n"},
          {11, "      トラック 11: 16 セクタ  MFM  C5 H1 R1-16 N1  R2: ステータス 0x40\n"},
          {14, "      トラック 14: 15 セクタ  MFM  C7 H0 R1-5,7-16 N1\n"},
          {20, "      トラック 20: 16 セクタ  MFM  C10 H0 R1-16 N1  R1: 256 バイト中 100 バイト\n"},
          {23, "      トラック 23: 16 セクタ  MFM  C11 H1 R1-16 N1  R5: データ CRC エラー\n"},
          {24, "      トラック 24: 16 セクタ  MFM  C12 H0 R1-16 N1  R2: データマークなし\n"},
      },
      "トラック %d: 16 セクタ  MFM"};
}

// d88cut's own lines for the damaged disk, in UTF-8.
std::string CutWarnings(bool japanese) {
  if (japanese) {
    return "d88cut: MAIN: トラック 23 セクタ 5 はイメージで不良と記録されています: データ CRC "
           "エラー\n"
           "d88cut: OP: 1792 バイトのうち 768 バイトしか読めませんでした\n"
           "d88cut: ED: 7424 バイトのうち 4096 バイトしか読めませんでした\n";
  }
  return "d88cut: MAIN: track 23 sector 5 is marked in the image: data CRC error\n"
         "d88cut: OP: only 768 of 1792 bytes could be read\n"
         "d88cut: ED: only 4096 of 7424 bytes could be read\n";
}

class LocaleTest : public testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    const LocaleCase& c = GetParam();
    if (c.installed != nullptr && !IsInstalled(c.installed)) {
      GTEST_SKIP() << "the locale " << c.installed << " is not installed here "
                   << "(scripts/install-locale " << c.installed << " generates it)";
    }
    d88test::WriteFile(work_ / "set.d88", d88test::BuildFile({DamagedDiskA()}));
  }

  ChildOptions Options(const std::vector<std::string>& environment) {
    ChildOptions options;
    options.workDir = work_.path();
    options.environment = environment;
    if (GetParam().noLocales)
      options.environment->push_back("LOCPATH=" + noLocales_.path().string());
    return options;
  }

  ChildOutcome Run(const char* program, const std::vector<std::string>& arguments,
                   ChildOptions options) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return d88test::RunChild(program, argv, options);
  }
  ChildOutcome Run(const char* program, const std::vector<std::string>& arguments) {
    return Run(program, arguments, Options(GetParam().environment));
  }
  // The same run in the C locale.
  ChildOutcome RunInC(const char* program, const std::vector<std::string>& arguments) {
    ChildOptions options;
    options.workDir = work_.path();
    options.environment = std::vector<std::string>{"LC_ALL=C"};
    return Run(program, arguments, options);
  }

  d88test::ScratchDir work_;
  d88test::ScratchDir noLocales_;
};

TEST_P(LocaleTest, InfoReportsInTheLocalesLanguageAndCharacterSet) {
  const LocaleCase& c = GetParam();
  const Words words =
      c.japanese ? JapaneseWords() : EnglishWords(c.utf8 ? kNameUtf8 : kNameShiftJis);
  std::string map;
  for (int track = 0; track < expected::kTracks; ++track) {
    map += words.odd.contains(track) ? words.odd.at(track) : PlainMapLine(words.plainTrack, track);
  }
  // Into a file, as into a pipe, and onto a terminal alike.
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    ChildOptions options = Options(c.environment);
    options.stdoutIsTerminal = terminal;
    const ChildOutcome outcome = Run(D88INFO_PATH, {"--map", "set.d88"}, options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    std::string expected = words.images + words.image + words.files + map;
    if (terminal && !c.utf8) {
      // A terminal of the C locale is shown ASCII alone.
      expected.replace(expected.find(kNameShiftJis), kNameShiftJis.size(),
                       "\\x83Q\\x81[\\x83\\x80");
    }
    EXPECT_EQ(outcome.out, expected);
  }
}

TEST_P(LocaleTest, InfoErrorsAndHelp) {
  const bool japanese = GetParam().japanese;
  const ChildOutcome unknown = Run(D88INFO_PATH, {"--bogus", "set.d88"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, japanese ? "d88info: 不明なオプション '--bogus'\n"
                                    "使い方: d88info [--ids] [--map] [--json] FILE...\n"
                                    "詳しくは 'd88info --help' を実行してください。\n"
                                  : "d88info: unknown option '--bogus'\n"
                                    "Usage: d88info [--ids] [--map] [--json] FILE...\n"
                                    "Try 'd88info --help' for more information.\n");
  const ChildOutcome help = Run(D88INFO_PATH, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(
      japanese ? "使い方: d88info [--ids] [--map] [--json] FILE...\n各 D88 ファイル"
               : "Usage: d88info [--ids] [--map] [--json] FILE...\nShow what"))
      << help.out;
  // The system's reasons a user meets are in the user's language too.
  const ChildOutcome missing = Run(D88INFO_PATH, {"missing.d88"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, japanese
                             ? "d88info: missing.d88: そのようなファイルやフォルダはありません\n"
                             : "d88info: missing.d88: No such file or directory\n");
}

// What a file is, in the language: a file that is no D88 file, and why,
// and a raw 2D image named so on its image line. The JSON of them never
// changes.
TEST_P(LocaleTest, InfoSaysWhatAFileIsInTheLanguage) {
  const bool japanese = GetParam().japanese;
  d88test::WriteFile(work_ / "empty", {});
  const std::vector<std::uint8_t> header = expected::DiskA().Build();
  d88test::WriteFile(work_ / "short",
                     std::vector<std::uint8_t>(header.begin(), header.begin() + 500));
  d88test::WriteFile(work_ / "a.2d", d88test::BuildRaw2D(expected::Whole2D(expected::DiskA())));
  const std::vector<std::string> files = {"empty", "short", "a.2d"};
  const ChildOutcome here = Run(D88INFO_PATH, files);
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(here.err, "");
  EXPECT_EQ(
      here.out,
      japanese
          ? "empty: D88 ファイルではありません: ファイルが空です\n"
            "short: D88 ファイルではありません: 500 "
            "バイトしかなく、ディスクイメージには足りません\n"
            "a.2d: イメージ 1 個\n"
            "#0  オフセット 0  サイズ 348848  2D  2D ベタイメージ  トラック数 80  \"\"  Disk A\n"
            "      DRIVER 3072/3072  MAIN 7168/7168  OP 1792/1792  ED 7424/7424\n"
          : "empty: not a D88 file: the file is empty\n"
            "short: not a D88 file: it holds only 500 bytes, too few for a disk image\n"
            "a.2d: 1 image\n"
            "#0  offset 0  size 348848  2D  raw 2D  tracks 80  \"\"  Disk A\n"
            "      DRIVER 3072/3072  MAIN 7168/7168  OP 1792/1792  ED 7424/7424\n");
  std::vector<std::string> json = {"--json"};
  json.insert(json.end(), files.begin(), files.end());
  EXPECT_EQ(Run(D88INFO_PATH, json).out, RunInC(D88INFO_PATH, json).out);
}

TEST_P(LocaleTest, JsonNeverChanges) {
  const std::vector<std::string> arguments = {"--json", "--map", "set.d88", "missing.d88"};
  const ChildOutcome here = Run(D88INFO_PATH, arguments);
  const ChildOutcome inC = RunInC(D88INFO_PATH, arguments);
  EXPECT_EQ(here.status, 1);
  EXPECT_GT(here.out.size(), 1000u);
  EXPECT_EQ(here.out, inC.out);
}

TEST_P(LocaleTest, CutWritesItsLinesInTheLocalesCharacterSetAndTheSameFiles) {
  const LocaleCase& c = GetParam();
  const std::string warnings = CutWarnings(c.japanese);
  const std::string output = (c.utf8 ? "Disk A を認識しました.\n" : expected::kDiskALine) +
                             "cutting ... DRIVER\ncutting ... MAIN\ncutting ... OP\n"
                             "cutting ... ED\n";
  // Into files, and onto terminals alike.
  const ChildOutcome here = Run(D88CUT_PATH, {"set.d88"});
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(here.out, output);
  EXPECT_EQ(here.err, warnings);
  ChildOptions options = Options(c.environment);
  options.stdoutIsTerminal = true;
  options.stderrIsTerminal = true;
  const ChildOutcome shown = Run(D88CUT_PATH, {"set.d88"}, options);
  EXPECT_EQ(shown.out, output);
  EXPECT_EQ(shown.err, warnings);

  // The files are those of the C locale.
  const std::set<std::string> files = d88test::ListDirectory(work_.path());
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (const std::string& name : files) contents[name] = d88test::ReadFile(work_ / name);
  const ChildOutcome inC = RunInC(D88CUT_PATH, {"set.d88"});
  EXPECT_EQ(inC.out, expected::kDiskALine + output.substr(output.find("cutting")));
  EXPECT_EQ(d88test::ListDirectory(work_.path()), files);
  for (const std::string& name : files)
    EXPECT_EQ(d88test::ReadFile(work_ / name), contents[name]) << name;
}

// A file of more than 2 GiB, its zeros holes: two images of another disk,
// 1 GiB each, then a header where the reader's offsets do not reach.
void WriteImagesPastTwoGiB(const fs::path& path) {
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  d88test::Image other = expected::PlainDisk();
  other.diskSize = static_cast<std::int32_t>(kGiB);
  d88test::SparseFile(2 * kGiB)
      .Put(0, other.Build())
      .Put(kGiB, other.Build())
      .Put(2 * kGiB, d88test::Image().Build())
      .WriteTo(path);
}

// Why d88cut cut nothing, and that its output could not be written, in the
// language, the system's reason too.
TEST_P(LocaleTest, CutSaysWhyInTheLanguage) {
  const LocaleCase& c = GetParam();
  d88test::WriteFile(work_ / "empty", {});
  d88test::WriteFile(work_ / "other.d88", d88test::BuildFile({expected::PlainDisk()}));
  WriteImagesPastTwoGiB(work_ / "big.d88");
  const struct {
    const char* file;
    std::string english;
    std::string japanese;
  } cases[] = {
      {"empty", "d88cut: empty: not a D88 file (d88info empty shows why)\n",
       "d88cut: empty: D88 ファイルではありません (理由は d88info empty で分かります)\n"},
      {"other.d88",
       "d88cut: other.d88: no image is Disk A or Disk B (d88info other.d88 shows why)\n",
       "d88cut: other.d88: Disk A か Disk B であるイメージはありません (理由は d88info other.d88 "
       "で分かります)\n"},
      {"big.d88", "d88cut: big.d88: images past 2 GiB into the file are not read\n",
       "d88cut: big.d88: ファイルの 2 GiB より先にあるイメージは読みません\n"},
  };
  for (const auto& w : cases) {
    SCOPED_TRACE(w.file);
    const std::string words = c.japanese ? w.japanese : w.english;
    const ChildOutcome here = Run(D88CUT_PATH, {w.file});
    EXPECT_EQ(here.status, 0);
    EXPECT_EQ(here.err, words);
    ChildOptions options = Options(c.environment);
    options.stderrIsTerminal = true;
    EXPECT_EQ(Run(D88CUT_PATH, {w.file}, options).err, words);
  }
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  ChildOptions options = Options(c.environment);
  options.standardOutput = full;
  const ChildOutcome failed = Run(D88CUT_PATH, {"set.d88"}, options);
  ::close(full);
  EXPECT_EQ(failed.status, 1);
  const std::string writeError = c.japanese ? "d88cut: 書き込みエラー: ディスクに空きがありません\n"
                                            : "d88cut: write error: No space left on device\n";
  EXPECT_EQ(failed.err, CutWarnings(c.japanese) + writeError);
}

// Why d88info passes over an image, and what of a file it does not read, in
// the language.
TEST_P(LocaleTest, InfoSaysWhyInTheLanguage) {
  const bool japanese = GetParam().japanese;
  d88test::Image largeSectors = expected::PlainDisk();
  largeSectors.SetTrack(0, d88test::StandardTrack(0, 8, 3));
  d88test::WriteFile(work_ / "other.d88",
                     d88test::BuildFile({expected::PlainDisk(), largeSectors}));
  WriteImagesPastTwoGiB(work_ / "big.d88");
  const ChildOutcome other = Run(D88INFO_PATH, {"other.d88"});
  EXPECT_EQ(other.status, 0);
  const std::vector<std::string> reasons =
      japanese
          ? std::vector<
                std::string>{"認識できません: ブートセクタにどちらのディスクの目印もありません",
                             "認識できません: トラック 0 セクタ 1 が 256 バイトではなく 1024 "
                             "バイトです"}
          : std::vector<std::string>{"not recognised: the boot sector carries neither disk's mark",
                                     "not recognised: track 0 sector 1 is 1024 bytes, not 256"};
  for (const std::string& reason : reasons) {
    EXPECT_NE(other.out.find("\"\"  " + reason + "\n"), std::string::npos) << other.out;
  }
  const ChildOutcome big = Run(D88INFO_PATH, {"big.d88"});
  EXPECT_EQ(big.status, 0);
  EXPECT_EQ(big.err, japanese
                         ? "d88info: big.d88: ファイルの 2 GiB より先にあるイメージは読みません\n"
                         : "d88info: big.d88: images past 2 GiB into the file are not read\n");
}

// The usage line never changes; the line the description gives for a file
// that cannot be opened comes in the locale's character set.
TEST_P(LocaleTest, CutUsageAndOpenFailure) {
  const ChildOutcome usage = Run(D88CUT_PATH, {});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err, std::string("Usage: ") + D88CUT_PATH + " [d88file]\n");
  const ChildOutcome missing = Run(D88CUT_PATH, {"missing.d88"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with(GetParam().utf8 ? "ファイルをオープンできません.\n"
                                                      : expected::kOpenFailedLine))
      << missing.err;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTest,
    testing::Values(
        LocaleCase{"C", {"LC_ALL=C"}, nullptr, false, false, false},
        LocaleCase{"JapaneseInstalled", {"LANG=ja_JP.UTF-8"}, "ja_JP.UTF-8", false, true, true},
        LocaleCase{"JapaneseNotInstalled", {"LANG=ja_JP.UTF-8"}, nullptr, true, true, true},
        LocaleCase{"Utf8OfNoKnownLanguage", {"LANG=xx_YY.UTF-8"}, nullptr, true, false, true},
        LocaleCase{"LanguageListBeforeTheLocale",
                   {"LANG=en_US.UTF-8", "LANGUAGE=fr:ja"},
                   nullptr,
                   true,
                   true,
                   true}),
    [](const testing::TestParamInfo<LocaleCase>& param) { return std::string(param.param.name); });

// A locale of another character set: the words in Japanese only where that
// set holds every one of them; the lines and the disk's name converted, each
// character the set lacks as "?".
TEST(OtherCharacterSetTest, JapaneseOnlyWhereEveryWordConverts) {
  const struct {
    const char* locale;
    const char* charset;  // as iconv names it
    bool japanese;
    std::string name;  // "ゲーム" as it comes out
  } cases[] = {
      {"ja_JP.EUC-JP", "EUC-JP", true, Converted("ゲーム", "EUC-JP")},
      // Kana and kanji, but no long vowel mark.
      {"ja_JP.EUC-KR", "EUC-KR", false,
       Converted("ゲ", "EUC-KR") + "?" + Converted("ム", "EUC-KR")},
  };
  const d88test::ScratchDir work;
  d88test::WriteFile(work / "set.d88", d88test::BuildFile({DamagedDiskA()}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    if (!IsInstalled(c.locale)) {
      std::printf("%s is not installed (scripts/install-locale %s): case left out\n", c.locale,
                  c.locale);
      continue;
    }
    ChildOptions options;
    options.workDir = work.path();
    options.environment = std::vector<std::string>{std::string("LANG=") + c.locale};
    const ChildOutcome info = d88test::RunChild(D88INFO_PATH, {D88INFO_PATH, "set.d88"}, options);
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.out.starts_with(c.japanese ? Converted("set.d88: イメージ 1 個\n", c.charset)
                                                : "set.d88: 1 image\n"))
        << info.out;
    EXPECT_NE(info.out.find("\"" + c.name + "\""), std::string::npos) << info.out;
    const ChildOutcome cut = d88test::RunChild(D88CUT_PATH, {D88CUT_PATH, "set.d88"}, options);
    EXPECT_EQ(cut.status, 0);
    EXPECT_TRUE(cut.out.starts_with(Converted("Disk A を認識しました.\ncutting ... ", c.charset)))
        << cut.out;
    EXPECT_EQ(cut.err, Converted(CutWarnings(c.japanese), c.charset));
  }
}

// A catalogue that cannot be read is no catalogue: both programs run in
// English whatever stands where it is installed, and neither waits for it
// nor reads it without end.
TEST(HostileCatalogueTest, ProgramsRunInEnglish) {
  const d88test::ScratchDir install;
  const fs::path bin = install / "bin";
  fs::create_directories(bin);
  const fs::path cut = bin / "d88cut";
  const fs::path info = bin / "d88info";
  fs::copy_file(D88CUT_PATH, cut);
  fs::copy_file(D88INFO_PATH, info);
  const fs::path catalogue =
      bin / fs::relative(D88_JA_CATALOGUE, fs::path(D88CUT_PATH).parent_path());
  fs::create_directories(catalogue.parent_path());
  std::vector<std::uint8_t> tooLarge = d88test::ReadFile(D88_JA_CATALOGUE);
  tooLarge.resize(std::size_t{2} << 20);  // the catalogue, then zeros
  const struct {
    const char* label;
    std::function<void()> make;
    bool japanese;
  } cases[] = {
      // The sound one first: what follows shows the fallback, not a program
      // that finds no catalogue at all.
      {"the catalogue", [&] { fs::copy_file(D88_JA_CATALOGUE, catalogue); }, true},
      {"a folder", [&] { fs::create_directory(catalogue); }, false},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(catalogue.c_str(), 0600), 0); }, false},
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", catalogue); }, false},
      // A regular file whose reads fail (EIO).
      {"a read error", [&] { fs::create_symlink("/proc/self/mem", catalogue); }, false},
      {"a file too large", [&] { d88test::WriteFile(catalogue, tooLarge); }, false},
      {"no catalogue",
       [&] {
         d88test::WriteFile(catalogue, {'n', 'o'});
       },
       false},
  };
  const d88test::ScratchDir work;
  d88test::WriteFile(work / "set.d88", d88test::BuildFile({DamagedDiskA()}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(catalogue);
    c.make();
    ChildOptions options;
    options.workDir = work.path();
    options.environment = std::vector<std::string>{"LANG=ja_JP.UTF-8"};
    const ChildOutcome infoRun = d88test::RunChild(info, {info.string(), "set.d88"}, options);
    EXPECT_EQ(infoRun.status, 0);
    EXPECT_TRUE(infoRun.out.starts_with(c.japanese ? JapaneseWords().images
                                                   : EnglishWords(kNameUtf8).images))
        << infoRun.out;
    const ChildOutcome cutRun = d88test::RunChild(cut, {cut.string(), "set.d88"}, options);
    EXPECT_EQ(cutRun.status, 0);
    EXPECT_EQ(cutRun.err, CutWarnings(c.japanese));
    EXPECT_EQ(d88test::ListDirectory(work.path()).size(), 5u);  // the image and four files
  }
}

}  // namespace
