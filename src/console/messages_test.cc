/*
 * Tests the console's choice of language, its reading of .mo catalogues, the program's own
 * Japanese catalogue and the filling of message patterns. MoFile builds catalogue bytes in memory,
 * so the Catalogue tests need no files. Only TheProgramsCatalogueLoads reads one: the file the
 * build names as D88_JA_CATALOGUE, which it hands to UseJapaneseCatalogue before making Messages.
 * The table-driven tests run each case under SCOPED_TRACE, so a failure names its label.
 */
#include "console/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using console::Language;

// The four variables come in the order gettext weighs them, each null when unset. An empty value
// counts as unset. LANGUAGE counts only beside a locale that is set and is neither C nor POSIX.
// Only a whole language name matches, so "jam" is no Japanese.
TEST(LanguageTest, TheEnvironmentAsGnuGettextReadsIt) {
  const struct {
    const char* label;
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  } cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, nullptr, Language::kEnglish},
      {"LANG", nullptr, nullptr, nullptr, "ja_JP.UTF-8", Language::kJapanese},
      {"LANG without a region or character set", nullptr, nullptr, nullptr, "ja",
       Language::kJapanese},
      {"another character set", nullptr, nullptr, nullptr, "ja_JP.eucJP", Language::kJapanese},
      {"LC_MESSAGES before LANG", nullptr, nullptr, "ja_JP.UTF-8", "en_US.UTF-8",
       Language::kJapanese},
      {"LC_ALL before LC_MESSAGES", nullptr, "en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8",
       Language::kEnglish},
      {"an empty value is not set", "", "", "ja_JP.UTF-8", "", Language::kJapanese},
      {"LANGUAGE before the locale", "ja", nullptr, nullptr, "en_US.UTF-8", Language::kJapanese},
      {"LANGUAGE over LC_ALL", "ja:en", "de_DE.UTF-8", nullptr, nullptr, Language::kJapanese},
      {"LANGUAGE's first known language", "fr:ja_JP:en", nullptr, nullptr, "C.UTF-8",
       Language::kJapanese},
      {"English first in LANGUAGE", "en_GB:ja", nullptr, nullptr, "ja_JP.UTF-8",
       Language::kEnglish},
      {"LANGUAGE of no known language", "fr:de", nullptr, nullptr, "ja_JP.UTF-8",
       Language::kEnglish},
      {"LANGUAGE in the C locale", "ja", nullptr, nullptr, "C", Language::kEnglish},
      {"LANGUAGE in the POSIX locale", "ja", "POSIX", nullptr, "ja_JP.UTF-8", Language::kEnglish},
      {"LANGUAGE without a locale", "ja", nullptr, nullptr, nullptr, Language::kEnglish},
      {"a locale of another language", nullptr, nullptr, nullptr, "de_DE.UTF-8",
       Language::kEnglish},
      {"a name that only starts like it", nullptr, nullptr, nullptr, "jam_XX.UTF-8",
       Language::kEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(console::LanguageOfEnvironment(c.language, c.lcAll, c.lcMessages, c.lang),
              c.expected);
  }
}

// A .mo file as msgfmt writes it: little-endian, IDs sorted, each string
// ended by a NUL.
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& messages) {
  std::string bytes;
  const auto word = [&bytes](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  const auto count = static_cast<std::uint32_t>(messages.size());
  // The header is seven words, 28 bytes, so the ID table starts there. Each table holds one 8-byte
  // (length, offset) pair per message, and the strings start past both tables. With two messages:
  // IDs at 28, translations at 44, strings at 60.
  const std::uint32_t ids = 28;
  const std::uint32_t translations = ids + count * 8;
  std::uint32_t next = translations + count * 8;
  word(0x950412DE);
  word(0);
  word(count);
  word(ids);
  word(translations);
  // There is no hash table: its size is 0, and its offset is where the strings start.
  word(0);
  word(next);
  std::string strings;
  // All IDs come first, then all translations, in the order of the two tables. The strings are
  // appended in that same order, so each offset is where its text lands.
  for (const bool translation : {false, true}) {
    for (const auto& message : messages) {
      const std::string& text = translation ? message.second : message.first;
      word(static_cast<std::uint32_t>(text.size()));
      word(next);
      // The stored length leaves out the NUL, but the next offset skips it: "ab" at 60 puts the
      // next string at 63.
      next += static_cast<std::uint32_t>(text.size() + 1);
      strings += text;
      strings.push_back('\0');
    }
  }
  return bytes + strings;
}

// The header entry has an empty ID and declares UTF-8 and one plural form. Load refuses a file
// whose header is missing or names another character set.
const std::pair<std::string, std::string> kHeader = {
    "", "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=1; plural=0;\n"};

TEST(CatalogueTest, FindsTranslationsAndPluralForms) {
  console::Catalogue catalogue;
  // A plural ID holds the singular, a NUL, then the plural. The length 18 (8 + 1 + 9) keeps the
  // embedded NUL, which a C string would cut.
  ASSERT_TRUE(catalogue.Load(MoFile({kHeader,
                                     {std::string("%s image\0%s images", 18), "\xE5\x80\x8B %s"},
                                     {"mixed", "\xE6\xB7\xB7\xE5\x9C\xA8"},
                                     {"untranslated", ""}})));
  EXPECT_EQ(catalogue.Find("mixed"), "\xE6\xB7\xB7\xE5\x9C\xA8");
  // An empty translation gives "", just as an ID that is missing does.
  EXPECT_EQ(catalogue.Find("untranslated"), "");
  EXPECT_EQ(catalogue.Find("missing"), "");
  // The header's empty ID is no message to look up.
  EXPECT_EQ(catalogue.Find(""), "");
  EXPECT_EQ(catalogue.FindPlural("%s image", "%s images", 1), "\xE5\x80\x8B %s");
  // With plural=0, every count picks the one form.
  EXPECT_EQ(catalogue.FindPlural("%s image", "%s images", 7), "\xE5\x80\x8B %s");
}

TEST(CatalogueTest, TwoPluralFormsFollowTheNumber) {
  console::Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(
      MoFile({{"",
               "Content-Type: text/plain; charset=UTF-8\n"
               "Plural-Forms: nplurals=2; plural=(n != 1);\n"},
              {std::string("%s file\0%s files", 16), std::string("one %s\0many %s", 15)}})));
  // (n != 1) picks form 0 for 1, and form 1 for 0 and for 2.
  EXPECT_EQ(catalogue.FindPlural("%s file", "%s files", 1), "one %s");
  EXPECT_EQ(catalogue.FindPlural("%s file", "%s files", 0), "many %s");
  EXPECT_EQ(catalogue.FindPlural("%s file", "%s files", 2), "many %s");
}

TEST(CatalogueTest, RefusesWhatIsNoCatalogue) {
  const std::string good = MoFile({kHeader, {"a", "b"}});
  std::string bigEndianMagic = good;
  std::swap(bigEndianMagic[0], bigEndianMagic[3]);
  std::swap(bigEndianMagic[1], bigEndianMagic[2]);
  std::string pastTheEnd = good;
  // Byte 8 is the low byte of the count word, so the tables would reach 28 + 127 * 16 bytes, far
  // past the end of the file.
  pastTheEnd[8] = '\x7F';  // a count of 127 messages
  std::string stringPastTheEnd = good;
  // The ID table starts at 28, so the second entry's length word is at 36.
  stringPastTheEnd[28 + 8] = '\x7F';  // the length of the second ID
  std::string noNul = good;
  // The last byte is the NUL that ends the last translation.
  noNul.back() = 'x';
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"a header cut short", good.substr(0, 20)},
      {"another magic number", "\x01\x02\x03\x04" + good.substr(4)},
      {"big-endian words read as little-endian", bigEndianMagic},
      {"tables past the end", pastTheEnd},
      {"a string past the end", stringPastTheEnd},
      {"a string without its NUL", noNul},
      {"a file cut inside its strings", good.substr(0, good.size() - 3)},
      {"another character set",
       MoFile({{"", "Content-Type: text/plain; charset=EUC-JP\n"}, {"a", "b"}})},
      {"no header", MoFile({{"a", "b"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    console::Catalogue catalogue;
    // A refused Load leaves the catalogue empty, with nothing of the refused bytes to be found.
    EXPECT_FALSE(catalogue.Load(c.bytes));
    EXPECT_TRUE(catalogue.empty());
    EXPECT_EQ(catalogue.Find("a"), "");
  }
}

TEST(CatalogueTest, ReadsBigEndianFiles) {
  std::string bytes = MoFile({kHeader, {"a", "b"}});
  // Every header and table word turned around.
  for (std::size_t at = 0; at < 28 + 2 * 2 * 8; at += 4) {
    // Only the 28 header bytes and the two tables of two 8-byte entries are words; the strings
    // stay as they are, since single bytes have no order.
    std::swap(bytes[at], bytes[at + 3]);
    std::swap(bytes[at + 1], bytes[at + 2]);
  }
  console::Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(bytes));
  EXPECT_EQ(catalogue.Find("a"), "b");
}

// The catalogue the build made from po/ja.po: each message translated, in
// characters Shift_JIS has, since d88cut writes its lines in Shift_JIS.
TEST(CatalogueTest, TheProgramsCatalogueLoads) {
  // D88_JA_CATALOGUE is the path the build gives to the .mo file it made.
  ASSERT_TRUE(console::UseJapaneseCatalogue(D88_JA_CATALOGUE));
  const console::Messages japanese(Language::kJapanese);
  EXPECT_EQ(japanese.language(), Language::kJapanese);
  EXPECT_EQ(japanese.Tr("mixed"), "\xE6\xB7\xB7\xE5\x9C\xA8");  // 混在
  // A message the catalogue lacks comes back as its own ID.
  EXPECT_EQ(japanese.Tr("not a message of the programs"), "not a message of the programs");
  const console::Messages english(Language::kEnglish);
  EXPECT_EQ(english.Tr("mixed"), "mixed");
  // English picks the singular for 1 alone; 0 takes the plural.
  EXPECT_EQ(english.TrPlural("%s image\n", "%s images\n", 1), "%s image\n");
  EXPECT_EQ(english.TrPlural("%s image\n", "%s images\n", 0), "%s images\n");
  EXPECT_NE(japanese.TrPlural("%s image\n", "%s images\n", 2), "%s images\n");
  // A path that cannot be read gives false.
  EXPECT_FALSE(console::UseJapaneseCatalogue("/nonexistent/d88cut.mo"));
}

TEST(FormatTest, ArgumentsInOrderOrByNumber) {
  const struct {
    const char* label;
    const char* pattern;
    std::string expected;
  } cases[] = {
      {"in order", "track %s sector %s", "track 5 sector 12"},
      {"by number", "%2$s of %1$s", "12 of 5"},
      {"one twice", "%1$s/%1$s", "5/5"},
      {"a percent sign", "100%% of %s", "100% of 5"},
      {"a reference past the arguments", "%s %s %s", "5 12 %s"},
      {"a number past the arguments", "%3$s", "%3$s"},
      {"what is no reference", "%d %1$x %", "%d %1$x %"},
      {"nothing to replace", "plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Number(5) gives "5". "%s" takes the arguments in turn, "%N$s" takes the Nth counting from 1,
    // and "%%" is one percent sign. A reference with no argument, or anything else after "%",
    // stays as written.
    EXPECT_EQ(console::Format(c.pattern, {console::Number(5), "12"}), c.expected);
  }
  std::string text = "x";
  // AppendFormatted adds to what text already holds; the smallest 32-bit value keeps its sign and
  // all its digits.
  console::AppendFormatted(text, "%s", {console::Number(-2147483648LL)});
  EXPECT_EQ(text, "x-2147483648");
}

}  // namespace
