/*
 * Tests of the platform text functions declared in console.h, each run against the real
 * environment and C library. On POSIX, LocaleVariables sets LC_ALL, LC_CTYPE and LANG for one case
 * of CharsetOfStreams at a time. On Windows the character set is fixed, and Windows error codes
 * are checked against the errno values they map to. Other tests cover CP932 pairs, conversion to
 * Shift_JIS, CharsetEncoder's "?" for characters a set lacks, and SystemErrorText's English text.
 */
#include "port/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "port/system_error.h"

namespace {

using port::Charset;

#ifdef _WIN32
TEST(CharsetOfStreamsTest, ShiftJisOnWindows) {
  EXPECT_EQ(port::CharsetOfStreams().charset, Charset::kShiftJis);
}
#else
// The locale of one case: LC_ALL, LC_CTYPE and LANG as given, each unset
// when null, and as they were afterwards.
class LocaleVariables {
 public:
  LocaleVariables(const char* lcAll, const char* lcCtype, const char* lang) {
    Set("LC_ALL", lcAll);
    Set("LC_CTYPE", lcCtype);
    Set("LANG", lang);
  }
  // Unsets all three rather than restoring earlier values, so none is set once a test ends; each
  // constructor sets or unsets all three, so cases do not leak into each other.
  ~LocaleVariables() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

 private:
  static void Set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
};

// Worked case: "xx_YY.UTF-8@euro" keeps only the text between the dot and the @, "UTF-8", which
// normalizes to "UTF8" and gives kUtf8 without any installed locale. "UTF-8" alone has no dot, so
// only the installed-locale lookup can decide it.
TEST(CharsetOfStreamsTest, TheNameSaysUtf8OrShiftJisEvenWhereNotInstalled) {
  const struct {
    const char* label;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    Charset expected;
  } cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, Charset::kNone},
      {"the C locale", "C", nullptr, "ja_JP.UTF-8", Charset::kNone},
      {"POSIX", "POSIX", nullptr, nullptr, Charset::kNone},
      {"C.UTF-8", "C.UTF-8", nullptr, nullptr, Charset::kUtf8},
      {"a locale installed nowhere", nullptr, nullptr, "xx_YY.UTF-8", Charset::kUtf8},
      {"lower case, no hyphen", nullptr, nullptr, "xx_YY.utf8", Charset::kUtf8},
      {"a modifier", nullptr, nullptr, "xx_YY.UTF-8@euro", Charset::kUtf8},
      {"LC_CTYPE before LANG", nullptr, "xx_YY.UTF-8", "C", Charset::kUtf8},
      {"LC_ALL before LC_CTYPE", "C", "xx_YY.UTF-8", nullptr, Charset::kNone},
      {"an empty LC_ALL is not set", "", "xx_YY.UTF-8", nullptr, Charset::kUtf8},
      {"Shift_JIS installed nowhere", nullptr, nullptr, "ja_JP.SJIS", Charset::kShiftJis},
      {"Shift_JIS by another name", nullptr, nullptr, "xx_YY.Shift_JIS", Charset::kShiftJis},
      {"another character set, not installed", nullptr, nullptr, "xx_YY.ISO-8859-1",
       Charset::kNone},
      {"a Japanese locale of no known character set", nullptr, nullptr, "ja_XX", Charset::kNone},
      {"a name that only ends in UTF-8", nullptr, nullptr, "UTF-8", Charset::kNone},
  };
  // An ISO-8859-1 name is kOther, so the installed-locale lookup decides it; that locale is
  // installed nowhere, so newlocale fails and the result is kNone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const LocaleVariables environment(c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(port::CharsetOfStreams().charset, c.expected);
  }
}
#endif

TEST(ShiftJisTest, PairsOfCp932) {
  EXPECT_TRUE(port::IsShiftJisPair(0x94, 0x46));   // 認
  EXPECT_TRUE(port::IsShiftJisPair(0x87, 0x40));   // NEC's circled 1
  EXPECT_TRUE(port::IsShiftJisPair(0x83, 0x5C));   // ソ, its trail byte a backslash
  // IsShiftJisPair converts with no skip function, so an invalid pair makes Convert return false.
  EXPECT_FALSE(port::IsShiftJisPair(0x85, 0x9B));  // a row CP932 leaves empty
  // The two-byte character after "caf" is skipped whole by QuestionMarkForCharacter, giving one
  // "?", not one per byte.
  EXPECT_EQ(port::Utf8ToShiftJis("\xE8\xAA\x8D|caf\xC3\xA9"), "\x94\x46|caf?");
}

#ifndef _WIN32
// EUC-JP is known to the conversions whether or not a locale of it is
// installed. (On Windows there is none but Shift_JIS.)
TEST(CharsetEncoderTest, CharactersTheSetLacksBecomeQuestionMarks) {
  port::CharsetEncoder encoder("EUC-JP");
  const std::string kanji = "\xE8\xAA\x8D";  // 認
  const std::string euro = "\xE2\x82\xAC";
  EXPECT_EQ(encoder.Encode(kanji + "|5" + euro), "\xC7\xA7|5?");
  EXPECT_TRUE(encoder.EncodesWhole(kanji + "a"));
  EXPECT_FALSE(encoder.EncodesWhole(kanji + euro));
  // Still usable after a text that did not convert.
  EXPECT_EQ(encoder.Encode(kanji), "\xC7\xA7");
  // iconv_open fails for this name, so Encode falls back to keeping ASCII and writing one "?" per
  // other character. EncodesWhole is false even for plain ASCII, since an unusable converter
  // always fails.
  port::CharsetEncoder unknown("NO-SUCH-CHARSET");
  EXPECT_EQ(unknown.Encode("a" + kanji + "b"), "a?b");
  EXPECT_FALSE(unknown.EncodesWhole("a"));
}
#endif

TEST(SystemErrorTextTest, TheSystemsWordsInEnglish) {
  EXPECT_EQ(port::SystemErrorText({}), "");
#ifdef _WIN32
  // The system's own English text, without its final full stop.
  const std::string notFound =
      port::SystemErrorText(port::SystemErrorFromWindows(ERROR_FILE_NOT_FOUND));
  ASSERT_FALSE(notFound.empty());
  EXPECT_FALSE(notFound.starts_with("error ")) << notFound;
  EXPECT_NE(notFound.back(), '.');
  for (const char c : notFound) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << notFound;
  EXPECT_EQ(port::SystemErrorText(port::SystemErrorFromErrno(ENOSPC)), "No space left on device");
#else
  // Whatever the process's locale.
  const char* lcAll = std::getenv("LC_ALL");
  // Changing LC_ALL does not change the process's locale without setlocale, and SystemErrorText
  // reads its words in its own C locale anyway.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(port::SystemErrorText(port::SystemErrorFromErrno(ENOENT)), "No such file or directory");
  EXPECT_EQ(port::SystemErrorText(port::SystemErrorFromErrno(EXDEV)), "Invalid cross-device link");
  if (lcAll != nullptr) {
    setenv("LC_ALL", lcAll, 1);
  } else {
    unsetenv("LC_ALL");
  }
#endif
}

#ifdef _WIN32
// ERROR_NOT_READY maps to errno 0, yet the test expects the error to count as true, since the
// native code is kept.
TEST(SystemErrorTest, WindowsErrorsStandForErrnoValues) {
  const struct {
    DWORD code;
    int number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EBUSY},
      {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {port::kErrorDiskQuotaExceeded, ENOSPC},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_FILE_TOO_LARGE, EFBIG},
      {ERROR_CRC, EIO},
      {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_NO_DATA, EPIPE},
      {ERROR_NOT_READY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const d88::SystemError error = port::SystemErrorFromWindows(c.code);
    EXPECT_EQ(error.number, c.number);
    EXPECT_EQ(error.native, c.code);
    EXPECT_TRUE(error);
  }
}
#endif

}  // namespace
