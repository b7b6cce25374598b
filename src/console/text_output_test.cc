#include "console/text_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A UTF-8 terminal: a pseudo-terminal in raw mode under LANG=C.UTF-8, whose
// master side shows what reached it.
class Utf8TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, &raw, nullptr), 0);
    stream_ = fdopen(slave_, "w");
    ASSERT_NE(stream_, nullptr);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "C.UTF-8", 1);
  }
  void TearDown() override {
    if (stream_ != nullptr) std::fclose(stream_);
    close(master_);
  }

  // The next `size` bytes that reached the terminal.
  std::string Shown(std::size_t size) {
    std::fflush(stream_);
    std::string text;
    while (text.size() < size) {
      char chunk[4096];
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
  }

  int master_ = -1;
  int slave_ = -1;
  std::FILE* stream_ = nullptr;
};

TEST_F(Utf8TerminalTest, ShiftJisArrivesAsUtf8) {
  console::TextOutput output(stream_);
  ASSERT_EQ(output.device(), console::TextOutput::Device::kUtf8Terminal);
  std::string many;
  std::string manyShown;
  for (int i = 0; i < 1000; ++i) {  // longer than one round of conversion
    many += "\x82\xA0";
    manyShown += "あ";
  }
  const struct {
    const char* label;
    std::string shiftJis;
    std::string shown;
  } cases[] = {
      {"ASCII, backslash and tilde included", "a\\b~c\n", "a\\b~c\n"},
      {"kana, kanji and half-width kana", "\x82\xA0\x94\x46\xB1.", "あ認ｱ."},
      {"a byte that is no character", "x\x80y", "x\xEF\xBF\xBDy"},
      {"a lead byte at the end", "z\x82", "z\xEF\xBF\xBD"},
      {"a lead byte before a line end", "\x82\n", "\xEF\xBF\xBD\n"},
      {"many characters", many, manyShown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    output.WriteShiftJis(c.shiftJis);
    EXPECT_EQ(Shown(c.shown.size()), c.shown);
  }
}

TEST_F(Utf8TerminalTest, NativeTextIsWrittenAsItIs) {
  console::TextOutput output(stream_);
  const std::string path = "d88cut: ディスク\x82.d88\n";
  output.WriteNative(path);
  EXPECT_EQ(Shown(path.size()), path);
}

TEST(EscapeTest, ShiftJisKeepsCharactersAndEscapesEverythingElse) {
  const struct {
    const char* label;
    std::string bytes;
    std::string kept;       // where Shift_JIS may be shown
    std::string asciiOnly;  // on a terminal in some other character set
  } cases[] = {
      {"plain ASCII", "GAME A", "GAME A", "GAME A"},
      {"backslash and quote", "a\\b\"c", "a\\\\b\\\"c", "a\\\\b\\\"c"},
      {"control bytes", "\x1B]0;x\x07\x1B[2J\x7F\t", "\\x1B]0;x\\x07\\x1B[2J\\x7F\\x09",
       "\\x1B]0;x\\x07\\x1B[2J\\x7F\\x09"},
      {"kanji, kana with 0x5C as trail byte", "\x94\x46\x83\x5C\xB1", "\x94\x46\x83\x5C\xB1",
       "\\x94F\\x83\\\\\\xB1"},
      {"bytes of no character, CSI at the end", "\x80\xA0\xFD\x9B", "\\x80\\xA0\\xFD\\x9B",
       "\\x80\\xA0\\xFD\\x9B"},
      {"a lead byte before a control byte", "\x82\x1B[", "\\x82\\x1B[", "\\x82\\x1B["},
      {"a lead byte at the end", "ab\x82", "ab\\x82", "ab\\x82"},
      {"CSI as a lead byte with its trail byte", "\x9B\x40", "\x9B\x40", "\\x9B@"},
      // 0x85 leads no pair that CP932 defines: kept whole, the pair would
      // swallow the backslash that escapes the quote after it.
      {"a pair CP932 does not define", "\x85\x9B\"\x1B[2J", "\\x85\\x9B\\\"\\x1B[2J",
       "\\x85\\x9B\\\"\\x1B[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(console::EscapeShiftJis(c.bytes, false), c.kept);
    EXPECT_EQ(console::EscapeShiftJis(c.bytes, true), c.asciiOnly);
  }
}

TEST(EscapeTest, NativeTextEscapesControls) {
  EXPECT_EQ(console::EscapeNative("dir/a\x1B[2Jb.d88", false), "dir/a\\x1B[2Jb.d88");
  EXPECT_EQ(console::EscapeNative("C:\\x\n\x7F", false), "C:\\x\\x0A\\x7F");
  EXPECT_EQ(console::EscapeNative("\xE3\x83\x87\x9B", false), "\xE3\x83\x87\x9B");
  EXPECT_EQ(console::EscapeNative("\xE3\x83\x87\x9B", true), "\xE3\\x83\\x87\\x9B");
  // C1 controls written in UTF-8 (CSI here) are escaped byte by byte; the
  // characters after them in the same lead byte's range are not.
  EXPECT_EQ(console::EscapeNative("n\xC2\x9B"
                                  "2J \xC2\xA0\xC3\xA9",
                                  false),
            "n\\xC2\\x9B2J \xC2\xA0\xC3\xA9");
}

// The locale for the TextOutputs made in a test: LC_ALL alone, unless
// given, and no LANGUAGE.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const char* lcAll, const char* language = nullptr) {
    Set("LC_ALL", lcAll);
    Set("LC_CTYPE", nullptr);
    Set("LC_MESSAGES", nullptr);
    Set("LANG", nullptr);
    Set("LANGUAGE", language);
  }
  ~LocaleEnvironment() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG", "LANGUAGE"})
      unsetenv(name);
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  static void Set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
};

bool IsInstalled(const char* locale) {
  const locale_t handle = newlocale(LC_CTYPE_MASK, locale, static_cast<locale_t>(nullptr));
  if (handle == static_cast<locale_t>(nullptr)) return false;
  freelocale(handle);
  return true;
}

using Encoding = console::TextOutput::Encoding;

// What a TextOutput into a file holds after writing `write` to it.
template <typename Write>
std::string WrittenToFile(Write write) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  {
    console::TextOutput output(file);
    EXPECT_EQ(output.device(), console::TextOutput::Device::kBytes);
    write(output);
    EXPECT_TRUE(output.Finish());
  }
  std::string bytes;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    bytes.push_back(static_cast<char>(c));
  std::fclose(file);
  return bytes;
}

// "認" in each encoding, and a path of the command line.
const std::string kKanjiUtf8 = "\xE8\xAA\x8D";
const std::string kKanjiShiftJis = "\x94\x46";
const std::string kKanjiEucJp = "\xC7\xA7";
const std::string kPathUtf8 = "\xE3\x83\x87.d88";  // デ.d88

// A file gets what a terminal of the same locale shows; only a terminal
// has its control bytes escaped.
TEST(TextOutputTest, EachStreamKeepsTheLocalesCharacterSet) {
  const struct {
    const char* label;
    const char* lcAll;
    Encoding encoding;
    std::string text;  // what WriteText(kKanjiUtf8) writes
    std::string name;  // what WriteShiftJis(kKanjiShiftJis) writes
  } cases[] = {
      {"a UTF-8 locale", "C.UTF-8", Encoding::kUtf8, kKanjiUtf8, kKanjiUtf8},
      {"a UTF-8 locale installed nowhere", "xx_YY.UTF-8", Encoding::kUtf8, kKanjiUtf8, kKanjiUtf8},
      {"the C locale: the disks' bytes", "C", Encoding::kAscii, kKanjiShiftJis, kKanjiShiftJis},
      {"a Shift_JIS locale installed nowhere", "ja_JP.SJIS", Encoding::kShiftJis, kKanjiShiftJis,
       kKanjiShiftJis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const LocaleEnvironment environment(c.lcAll);
    // Native text is in the locale's character set already.
    EXPECT_EQ(WrittenToFile([&](console::TextOutput& out) {
                EXPECT_EQ(out.encoding(), c.encoding);
                out.WriteText(kKanjiUtf8);
                out.WriteText("|");
                out.WriteShiftJis(kKanjiShiftJis + "\x80\n");
                out.WriteText("|");
                out.WriteNative(kPathUtf8);
              }),
              c.text + "|" + c.name + (c.encoding == Encoding::kUtf8 ? "\xEF\xBF\xBD" : "\x80") +
                  "\n|" + kPathUtf8);
  }
}

TEST(TextOutputTest, WordsShiftJisLacksShowAsQuestionMarks) {
  const LocaleEnvironment environment("C");
  EXPECT_EQ(WrittenToFile([](console::TextOutput& out) { out.WriteText("caf\xC3\xA9"); }), "caf?");
}

TEST(TextOutputTest, AnotherCharacterSetOfTheLocale) {
  if (!IsInstalled("ja_JP.EUC-JP"))
    GTEST_SKIP() << "ja_JP.EUC-JP is not installed (scripts/install-locale ja_JP.EUC-JP)";
  const LocaleEnvironment environment("ja_JP.EUC-JP");
  EXPECT_EQ(WrittenToFile([](console::TextOutput& out) {
              EXPECT_EQ(out.encoding(), Encoding::kOther);
              // The euro sign, which EUC-JP lacks.
              out.WriteText(kKanjiUtf8 + "|5\xE2\x82\xAC|");
              // A pair of CP932 that EUC-JP lacks (NEC's circled 1).
              out.WriteEscapedShiftJis(kKanjiShiftJis + "\x87\x40\x1B");
            }),
            kKanjiEucJp + "|5?|" + kKanjiEucJp + "?\\x1B");
}

TEST(TextOutputTest, MessagesArePiecesEachWrittenItsWay) {
  const LocaleEnvironment environment("C");
  EXPECT_EQ(WrittenToFile([](console::TextOutput& out) {
              out.WriteMessage("%2$s \xE3\x81\xAE %1$s\n",
                               {console::TextOutput::Echoed("a\x1B" + kPathUtf8),
                                console::TextOutput::Text(kKanjiUtf8)});
            }),
            kKanjiShiftJis + " \x82\xCC a\x1B" + kPathUtf8 + "\n");
}

// A stream speaks Japanese where the user asks for it and its character
// set holds every message.
TEST(TextOutputTest, TheLanguageOfAStream) {
  ASSERT_TRUE(console::UseJapaneseCatalogue(D88_JA_CATALOGUE));
  const struct {
    const char* label;
    const char* lcAll;
    const char* language;
    console::Language expected;
    bool needsInstalled;
  } cases[] = {
      {"Japanese UTF-8", "ja_JP.UTF-8", nullptr, console::Language::kJapanese, false},
      {"LANGUAGE in a UTF-8 locale", "C.UTF-8", "ja", console::Language::kJapanese, false},
      {"English", "en_US.UTF-8", nullptr, console::Language::kEnglish, false},
      {"Shift_JIS", "ja_JP.SJIS", nullptr, console::Language::kJapanese, false},
      {"a Japanese locale whose character set is not known", "ja_XX", nullptr,
       console::Language::kEnglish, false},
      {"EUC-JP, which holds every message", "ja_JP.EUC-JP", nullptr, console::Language::kJapanese,
       true},
      // Its kana and kanji hold a few words, but not the long vowel mark.
      {"EUC-KR, which lacks some", "ja_JP.EUC-KR", nullptr, console::Language::kEnglish, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsInstalled && !IsInstalled(c.lcAll)) {
      std::printf("%s is not installed (scripts/install-locale %s): case left out\n", c.lcAll,
                  c.lcAll);
      continue;
    }
    const LocaleEnvironment environment(c.lcAll, c.language);
    WrittenToFile(
        [&](console::TextOutput& out) { EXPECT_EQ(out.messages().language(), c.expected); });
  }
}

// The first failure is kept, as the system's error.
TEST(TextOutputTest, AFailedWriteIsKept) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  console::TextOutput output(full);
  output.WriteText("x");
  EXPECT_FALSE(output.Finish());
  EXPECT_EQ(output.error().number, ENOSPC);
  std::fclose(full);
}

}  // namespace
