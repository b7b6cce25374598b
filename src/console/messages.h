// The programs' words in the user's language: English as written in the
// code, or Japanese from the catalogue po/ja.po.
//
// The English text is the message ID. Code marks each message with Tr,
// TrPlural or TrNoop, which xgettext finds (po/CMakeLists.txt), so that the
// catalogue template po/d88cut.pot follows the code; msgfmt makes ja.po into
// a .mo file, which this reads itself: on POSIX the one installed beside the
// program (share/locale/ja/LC_MESSAGES/d88cut.mo), on Windows the copy
// compiled into the program. Reading it here, rather than through the C
// library's gettext, keeps Japanese where the locale asks for it but is not
// installed, as in most containers.
//
// Patterns take their arguments as printf's %s does, in order or by number
// (%2$s), since a translation may need them in another order; %% is a
// percent sign. Every argument is text: numbers are given as their digits.

#ifndef D88_CONSOLE_MESSAGES_H_
#define D88_CONSOLE_MESSAGES_H_

#include <charconv>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

enum class Language { kEnglish, kJapanese };

// The language the user asks messages in. On POSIX as GNU gettext reads the
// environment: the locale of messages is the first set of LC_ALL,
// LC_MESSAGES and LANG; unless that is C or POSIX, LANGUAGE, a list such as
// "ja:en", comes before it. Japanese when the first entry that names
// Japanese or English names Japanese. On Windows the user's interface
// language (port::InterfaceLanguage). The locale need not be installed.
Language UserLanguage();

// The same from these values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// (null or empty: not set), whatever the platform.
Language LanguageOfEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                               const char* lang);

// Translations in GNU gettext's binary format (a .mo file), read whole and
// checked: a file that is not a catalogue in UTF-8 loads as none.
class Catalogue {
 public:
  // False, and an empty catalogue, when `bytes` is not a catalogue.
  bool Load(std::string bytes);
  bool empty() const { return entries_.empty(); }

  // The translation of `msgid`, or "" when there is none.
  std::string_view Find(std::string_view msgid) const;
  // The form for `n` of the translation of the message with these English
  // forms, or "" when there is none.
  std::string_view FindPlural(std::string_view singular, std::string_view plural,
                              std::uint64_t n) const;
  // Whether `test` holds for every translation (the forms of one with plural
  // forms together, NUL between them).
  bool EveryTranslation(const std::function<bool(std::string_view)>& test) const;

 private:
  struct Entry {
    std::string_view id;           // the singular, for a message with plural forms
    std::string_view translation;  // the forms one after another, each ended by NUL but the last
  };
  const Entry* Lookup(std::string_view id) const;

  std::string bytes_;
  std::vector<Entry> entries_;  // sorted by id
  int pluralForms_ = 1;         // 1: every n takes form 0; 2: n == 1 form 0, else form 1
};

// The Japanese catalogue: on POSIX the .mo file installed for the program
// (found from the program's own place, so that an install under any prefix
// and the build tree find theirs), on Windows the one compiled in. Null when
// there is none, or it is no catalogue; then every message is in English.
// A file is read only where it is a regular file of at most 1 MiB, without
// waiting (a FIFO in its place has no writer), and a read error counts as
// no catalogue.
const Catalogue* JapaneseCatalogue();

// Loads the Japanese catalogue from `path` instead, as JapaneseCatalogue
// reads one, for programs that are not installed beside it, such as tests.
// False, with the catalogue as it was, when there is none at `path`.
bool UseJapaneseCatalogue(const std::string& path);

// The words of one language.
class Messages {
 public:
  explicit Messages(Language language);

  Language language() const { return language_; }

  // The translation of `msgid`, or `msgid` itself.
  std::string_view Tr(std::string_view msgid) const;
  // The form for `n`: in English `singular` for 1 and `plural` otherwise.
  std::string_view TrPlural(std::string_view singular, std::string_view plural,
                            std::int64_t n) const;

 private:
  Language language_;
  const Catalogue* catalogue_;
};

// Marks a message that is translated later, when it is shown (an entry of a
// table), for xgettext; gives `msgid` back unchanged.
constexpr std::string_view TrNoop(std::string_view msgid) { return msgid; }

// Walks `pattern`: literal text to `text`, each argument reference (%s, the
// next argument, or %N$s) to `argument` with its index from 0. %% is a
// literal "%"; a "%" that starts neither stays as it is, and so does a
// reference past the last argument.
template <typename Text, typename Argument>
void WalkPattern(std::string_view pattern, std::size_t argumentCount, Text text,
                 Argument argument) {
  std::size_t next = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) continue;
    std::size_t end = i + 1;
    std::size_t index = next;
    if (pattern[end] == '%') {
      text(pattern.substr(start, end - start));
      start = end + 1;
      i = end;
      continue;
    }
    if (pattern[end] >= '1' && pattern[end] <= '9') {
      std::size_t number = 0;
      while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9') {
        number = number * 10 + static_cast<std::size_t>(pattern[end] - '0');
        ++end;
      }
      if (end >= pattern.size() || pattern[end] != '$') continue;
      index = number - 1;
      ++end;
    } else {
      ++next;
    }
    if (end >= pattern.size() || pattern[end] != 's' || index >= argumentCount) continue;
    text(pattern.substr(start, i - start));
    argument(index);
    start = end + 1;
    i = end;
  }
  text(pattern.substr(start));
}

// A number as an argument of a pattern, without allocating.
class Number {
 public:
  explicit Number(std::int64_t value) {
    length_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr -
                                       digits_);
  }
  operator std::string_view() const { return std::string_view(digits_, length_); }

 private:
  char digits_[24];
  std::size_t length_;
};

// Appends `pattern` with its references replaced by `arguments` to `text`.
void AppendFormatted(std::string& text, std::string_view pattern,
                     std::initializer_list<std::string_view> arguments);

// `pattern` with its references replaced by `arguments`.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace console

#endif  // D88_CONSOLE_MESSAGES_H_
