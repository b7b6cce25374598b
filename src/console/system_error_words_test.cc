/*
 * Checks the fixed code and the English and Japanese words for each errno value in turn. The file
 * errors in Japanese must differ from English and equal the catalogue's translation; every other
 * error stays in the system's English in both languages. The Japanese catalogue is loaded from the
 * build's path first.
 */
#include "console/system_error_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "port/system_error.h"

namespace {

using console::Language;

// The errors people meet in their language, every other in the system's
// English words; the code the same whatever the language.
TEST(SystemErrorWordsTest, WordsAndCodes) {
  ASSERT_TRUE(console::UseJapaneseCatalogue(D88_JA_CATALOGUE));
  const console::Messages english(Language::kEnglish);
  const console::Messages japanese(Language::kJapanese);
  const struct {
    int number;
    const char* code;
    std::string english;
    bool translated;
  } cases[] = {
      {ENOENT, "ENOENT", "No such file or directory", true},
      {EACCES, "EACCES", "Permission denied", true},
      {EISDIR, "EISDIR", "Is a directory", true},
      {ENOTDIR, "ENOTDIR", "Not a directory", true},
      {ENOSPC, "ENOSPC", "No space left on device", true},
      {EROFS, "EROFS", "Read-only file system", true},
      {EDQUOT, "EDQUOT", "Disk quota exceeded", true},
      {EFBIG, "EFBIG", "File too large", true},
      {EIO, "EIO", "Input/output error", true},
      {EPIPE, "EPIPE", "Broken pipe", true},
      {EXDEV, "EXDEV", "Invalid cross-device link", false},
      {EBUSY, "EBUSY", "Device or resource busy", false},
      {4000, "errno_4000", "Unknown error 4000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // SystemErrorFromErrno fills the errno number, which both functions match against.
    const d88::SystemError error = port::SystemErrorFromErrno(c.number);
    EXPECT_EQ(console::SystemErrorCode(error), c.code);
    EXPECT_EQ(console::SystemErrorWords(error, english), c.english);
    const std::string inJapanese = console::SystemErrorWords(error, japanese);
    if (c.translated) {
      // A translated case passes only when the catalogue holds a translation that differs from the
      // English.
      EXPECT_NE(inJapanese, c.english);
      EXPECT_EQ(inJapanese, japanese.Tr(c.english));
    } else {
      EXPECT_EQ(inJapanese, c.english);
    }
  }
}

TEST(SystemErrorWordsTest, NoErrorAndWindowsCodesOfNoErrnoValue) {
  EXPECT_EQ(console::SystemErrorCode({}), "");
  EXPECT_EQ(console::SystemErrorWords({}, console::Messages(Language::kEnglish)), "");
  // A default error has neither an errno number nor a native code, so the code and words are both
  // empty. Number 0 with native 21 skips the errno names and gives the Windows form.
  EXPECT_EQ(console::SystemErrorCode({0, 21}), "windows_21");
}

}  // namespace
