/*
 * Picks the language of the programs' messages and looks them up in a GNU gettext .mo catalogue.
 * Catalogue::Load checks the bytes, keeps them, and builds a table of views into them sorted by ID
 * for binary search. One shared Japanese catalogue sits behind a mutex, loaded on first use or
 * replaced by UseJapaneseCatalogue. Messages gives the English ID back wherever no translation is
 * found.
 */
#include "console/messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "console/program_catalogue.h"
#include "port/process.h"

namespace console {
namespace {

// GNU gettext's .mo layout: a header of 32-bit words in the writer's byte
// order, then tables of (length, offset) pairs for the IDs and for their
// translations, each string ended by a NUL that the length leaves out.
constexpr std::uint32_t kMagic = 0x950412DE;
constexpr std::size_t kHeaderWords =
    7;  // magic, revision, count, ID table, translation table, hash size, hash table

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// "ja" of "ja_JP.UTF-8", "ja.eucJP", "ja@x".
std::string_view LanguagePart(std::string_view locale) {
  // The text before the first '_', '.' or '@', or all of it when none occurs: "ja_JP.UTF-8" gives
  // "ja".
  return locale.substr(0, std::min(locale.find_first_of("_.@"), locale.size()));
}

// Compares ignoring ASCII case only, so "JA" matches "ja"; bytes outside A to Z must be equal.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

enum class Says { kJapanese, kEnglish, kOther };
Says WhatLocaleSays(std::string_view locale) {
  const std::string_view language = LanguagePart(locale);
  if (SameLetters(language, "ja")) return Says::kJapanese;
  if (SameLetters(language, "en") || locale == "C" || locale == "POSIX" ||
      SameLetters(language, "C")) {
    return Says::kEnglish;
  }
  return Says::kOther;
}

// japaneseLooked records that a load was tried, so a missing catalogue stays null without being
// looked for again.
std::mutex catalogueMutex;
std::unique_ptr<Catalogue> japanese;
bool japaneseLooked = false;

std::unique_ptr<Catalogue> CatalogueOf(std::string bytes) {
  auto catalogue = std::make_unique<Catalogue>();
  if (!catalogue->Load(std::move(bytes))) return nullptr;
  return catalogue;
}

std::unique_ptr<Catalogue> CatalogueFromFile(const std::string& path) {
  std::string bytes;
  if (!port::ReadSmallFile(path, kLargestCatalogue, bytes)) return nullptr;
  return CatalogueOf(std::move(bytes));
}

std::unique_ptr<Catalogue> InstalledJapanese() {
  std::string bytes;
  if (!ProgramJapaneseCatalogue(bytes)) return nullptr;
  return CatalogueOf(std::move(bytes));
}

}  // namespace

Language LanguageOfEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                               const char* lang) {
  // LC_ALL wins over LC_MESSAGES, which wins over LANG; with none set the locale is C, which leads
  // to English.
  const char* locale = IsSet(lcAll)        ? lcAll
                       : IsSet(lcMessages) ? lcMessages
                       : IsSet(lang)       ? lang
                                           : "C";
  // The C locale is ASCII, where most translations cannot be shown: GNU
  // gettext leaves LANGUAGE aside there.
  if (std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return Language::kEnglish;
  if (IsSet(language)) {
    std::string_view list = language;
    while (!list.empty()) {
      // Each colon-separated entry in turn, the first that says Japanese or English deciding:
      // "fr:ja:en" skips fr and gives Japanese.
      const std::size_t colon = std::min(list.find(':'), list.size());
      const Says says = WhatLocaleSays(list.substr(0, colon));
      if (says == Says::kJapanese) return Language::kJapanese;
      if (says == Says::kEnglish) return Language::kEnglish;
      list.remove_prefix(std::min(colon + 1, list.size()));
    }
    // None of the languages asked for has words here.
    return Language::kEnglish;
  }
  return WhatLocaleSays(locale) == Says::kJapanese ? Language::kJapanese : Language::kEnglish;
}

Language UserLanguage() {
  // A non-empty interface language from the system decides alone; the environment is read only
  // when it gives nothing.
  const std::string system = port::InterfaceLanguage();
  if (!system.empty()) {
    return WhatLocaleSays(system) == Says::kJapanese ? Language::kJapanese : Language::kEnglish;
  }
  return LanguageOfEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                               std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool Catalogue::Load(std::string bytes) {
  // Every Entry is a view into bytes_; entries_ is cleared so no view of an earlier load survives.
  bytes_ = std::move(bytes);
  entries_.clear();
  pluralForms_ = 1;
  const std::size_t size = bytes_.size();
  // Fewer than 28 bytes cannot hold the seven header words, which makes every header read below in
  // range.
  if (size < kHeaderWords * 4) return false;
  const auto byte = [this](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at]));
  };
  // The magic read little-endian picks the byte order; otherwise word() reads big-endian, and the
  // check below rejects bytes that match in neither order.
  const bool little = (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24) == kMagic;
  const auto word = [&](std::size_t at) {
    return little ? byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24
                  : byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
  };
  // The revision's upper half is its major number; above 1 is rejected.
  if (word(0) != kMagic || (word(4) >> 16) > 1) return false;
  const std::size_t count = word(8);
  const std::size_t ids = word(12);
  const std::size_t translations = word(16);
  // count <= size/8 keeps size - count*8 from wrapping, so each table fits and every (length,
  // offset) pair read for i < count lies inside the bytes.
  if (count > size / 8 || ids > size - count * 8 || translations > size - count * 8) return false;
  // A string of the table at `table`, entry `i`, NUL included, or false.
  const auto stringAt = [&](std::size_t table, std::size_t i, std::string_view& text) {
    const std::size_t length = word(table + i * 8);
    const std::size_t offset = word(table + i * 8 + 4);
    // offset + length must land before the end so the NUL can be checked: with size 100 and offset
    // 90, length 9 passes and 10 fails.
    if (offset > size || length >= size - offset || bytes_[offset + length] != '\0') return false;
    text = std::string_view(bytes_).substr(offset, length);
    return true;
  };

  bool utf8 = false;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view id;
    std::string_view translation;
    if (!stringAt(ids, i, id) || !stringAt(translations, i, translation)) {
      entries_.clear();
      return false;
    }
    // The empty ID is the header; its charset decides whether the catalogue is accepted and its
    // nplurals the number of forms.
    if (id.empty()) {
      // The header entry: "Name: value" lines.
      utf8 = translation.find("charset=UTF-8") != std::string_view::npos;
      if (const std::size_t at = translation.find("nplurals="); at != std::string_view::npos) {
        // A first digit of 1 means one form; any other value is taken as two.
        pluralForms_ = translation.substr(at + 9, 1) == "1" ? 1 : 2;
      }
      continue;
    }
    if (translation.empty()) continue;
    // Of a message with plural forms, the ID holds the singular and the plural.
    entries_.push_back({id.substr(0, std::min(id.find('\0'), id.size())), translation});
  }
  if (!utf8) {
    entries_.clear();
    return false;
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.id < b.id; });
  return true;
}

const Catalogue::Entry* Catalogue::Lookup(std::string_view id) const {
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), id,
                       [](const Entry& entry, std::string_view key) { return entry.id < key; });
  return found != entries_.end() && found->id == id ? &*found : nullptr;
}

std::string_view Catalogue::Find(std::string_view msgid) const {
  const Entry* entry = Lookup(msgid);
  if (entry == nullptr) return {};
  // Only the text up to the first NUL, so for a plural entry this is its first form.
  return entry->translation.substr(
      0, std::min(entry->translation.find('\0'), entry->translation.size()));
}

bool Catalogue::EveryTranslation(const std::function<bool(std::string_view)>& test) const {
  return std::all_of(entries_.begin(), entries_.end(),
                     [&test](const Entry& entry) { return test(entry.translation); });
}

std::string_view Catalogue::FindPlural(std::string_view singular, std::string_view /*plural*/,
                                       std::uint64_t n) const {
  const Entry* entry = Lookup(singular);
  if (entry == nullptr) return {};
  std::string_view forms = entry->translation;
  // Index 0 with one form or n == 1, else 1; that many NUL-ended forms are skipped: "A\0B" with n
  // = 3 gives "B", and no NUL gives "".
  for (std::size_t form = pluralForms_ == 1 || n == 1 ? 0 : 1; form > 0; --form) {
    const std::size_t end = forms.find('\0');
    if (end == std::string_view::npos) return {};
    forms.remove_prefix(end + 1);
  }
  return forms.substr(0, std::min(forms.find('\0'), forms.size()));
}

const Catalogue* JapaneseCatalogue() {
  const std::lock_guard<std::mutex> lock(catalogueMutex);
  // Loaded on the first call only, under the lock, whether or not it succeeds.
  if (!japaneseLooked) {
    japanese = InstalledJapanese();
    japaneseLooked = true;
  }
  return japanese.get();
}

bool UseJapaneseCatalogue(const std::string& path) {
  // Read and checked before the lock is taken; a failed read leaves the current catalogue in
  // place.
  std::unique_ptr<Catalogue> catalogue = CatalogueFromFile(path);
  if (catalogue == nullptr) return false;
  const std::lock_guard<std::mutex> lock(catalogueMutex);
  japanese = std::move(catalogue);
  japaneseLooked = true;
  return true;
}

Messages::Messages(Language language)
    : language_(language),
      catalogue_(language == Language::kJapanese ? JapaneseCatalogue() : nullptr) {
  // Japanese without a catalogue falls back to English, so language() tells what is shown.
  if (catalogue_ == nullptr) language_ = Language::kEnglish;
}

std::string_view Messages::Tr(std::string_view msgid) const {
  if (catalogue_ == nullptr) return msgid;
  const std::string_view translation = catalogue_->Find(msgid);
  return translation.empty() ? msgid : translation;
}

std::string_view Messages::TrPlural(std::string_view singular, std::string_view plural,
                                    std::int64_t n) const {
  if (catalogue_ != nullptr) {
    // A negative n becomes a huge unsigned value, which takes the second form when there are two,
    // as the English fallback below takes the plural.
    const std::string_view translation =
        catalogue_->FindPlural(singular, plural, static_cast<std::uint64_t>(n));
    if (!translation.empty()) return translation;
  }
  return n == 1 ? singular : plural;
}

void AppendFormatted(std::string& text, std::string_view pattern,
                     std::initializer_list<std::string_view> arguments) {
  WalkPattern(
      pattern, arguments.size(), [&text](std::string_view literal) { text += literal; },
      [&text, &arguments](std::size_t index) { text += arguments.begin()[index]; });
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string text;
  AppendFormatted(text, pattern, arguments);
  return text;
}

}  // namespace console
