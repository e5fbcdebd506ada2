#pragma once
// Locale tables and the rules that turn a locale code into what a web service or page expects.

#include <QString>
#include <optional>

class LocaleHelper {
 public:
  // The code the tables know: the lower-cased code, or its first two letters when those are
  // known and the code is longer; nothing otherwise.
  static std::optional<QString> normalizeLocale(const std::optional<QString>& locale);
  // The default server locale for a language ("de" or "de_AT" give "de-DE"); nothing for
  // English and unknown languages.
  static std::optional<QString> getDefaultLocaleForLanguage(const std::optional<QString>& language);
  // The language's display name, for a code exactly as the table has it.
  static std::optional<QString> getFriendlyLocale(const std::optional<QString>& locale);
  static std::optional<QString> underScored(const std::optional<QString>& locale);
  static std::optional<QString> hyphenate(const std::optional<QString>& locale);
};
