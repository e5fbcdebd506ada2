#include "core/util/LocaleHelper.h"

#include <string_view>

namespace {

struct Entry {
  std::string_view code;
  std::string_view value;
};

// Locale code to display name.
constexpr Entry kLocalesToLanguage[] = {
    {"af", "Afrikaans"},
    {"ar", "العربية"},
    {"bg", "български"},
    {"ca", "Català"},
    {"cs", "Česky"},
    {"da", "Dansk"},
    {"de", "Deutsch"},
    {"el", "Ελληνικά"},
    {"en", "English"},
    {"es", "Español"},
    {"et", "Eesti"},
    {"fa", "فارسی"},
    {"fi", "Suomi"},
    {"fr", "Français"},
    {"he", "עברית"},
    {"hr", "Hrvatski"},
    {"hu", "Magyar"},
    {"id", "Bahasa Indonesia"},
    {"is", "Íslenska"},
    {"it", "Italiano"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"lb", "Lëtzebuergesch"},
    {"lt", "Lietuvių"},
    {"lv", "Latviešu"},
    {"ms", "Bahasa Melayu"},
    {"nb", "Norsk Bokmål"},
    {"nl", "Nederlands"},
    {"nn", "Norsk Nynorsk"},
    {"no", "Norsk"},
    {"pl", "Polski"},
    {"pt", "Português (Portugal)"},
    {"pt_br", "Português (Brasil)"},
    {"pt_pt", "Português (Portugal)"},
    {"ro", "Română"},
    {"ru", "Pусский"},  // the first letter is the Latin P, as the maker's table has it
    {"sk", "Slovenčina"},
    {"sl", "Slovenščina"},
    {"sr", "Cрпски jезик"},  // Latin C and j, as the maker's table has them
    {"sv", "Svenska"},
    {"th", "ไทย"},
    {"tr", "Türkçe"},
    {"vi_vn", "Vietnamese"},
    {"zh_cn", "简体中文"},
    {"zh_tw", "繁體中文"},
};
static_assert(std::size(kLocalesToLanguage) == 45);

// Language code to the default locale of the web services.
constexpr Entry kLanguagesToLocale[] = {
    {"ar", "ar-AE"}, {"bg", "bg-BG"}, {"cs", "cs-CZ"}, {"da", "da-DK"}, {"de", "de-DE"}, {"el", "el-GR"},
    {"es", "es-ES"}, {"et", "et-EE"}, {"fi", "fi-FI"}, {"fr", "fr-FR"}, {"he", "he-IL"}, {"hr", "hr-HR"},
    {"hu", "hu-HU"}, {"id", "id-ID"}, {"it", "it-IT"}, {"ja", "ja-JP"}, {"ko", "ko-KR"}, {"lt", "lt-LT"},
    {"lv", "lv-LV"}, {"ms", "ms-MY"}, {"nl", "nl-NL"}, {"no", "nb-NO"}, {"pl", "pl-PL"}, {"pt", "pt-PT"},
    {"ro", "ro-RO"}, {"ru", "ru-RU"}, {"sk", "sk-SK"}, {"sl", "sl-SI"}, {"sr", "rs-RS"}, {"sv", "sv-SE"},
    {"th", "th-TH"}, {"tr", "tr-TR"}, {"uk", "uk-UA"}, {"vi", "vi-VN"}, {"zh", "zh-CN"},
};
static_assert(std::size(kLanguagesToLocale) == 35);

template <size_t N>
std::optional<QString> lookup(const Entry (&table)[N], const QString& code) {
  const QByteArray utf8 = code.toUtf8();
  const std::string_view key(utf8.constData(), size_t(utf8.size()));
  for (const Entry& e : table) {
    if (e.code == key) return QString::fromUtf8(e.value.data(), qsizetype(e.value.size()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> LocaleHelper::normalizeLocale(const std::optional<QString>& locale) {
  if (!locale) return std::nullopt;
  const QString lower = locale->toLower();
  if (lookup(kLocalesToLanguage, lower)) return lower;
  if (lower.size() >= 3 && lookup(kLocalesToLanguage, lower.left(2))) return lower.left(2);
  return std::nullopt;
}

std::optional<QString> LocaleHelper::getDefaultLocaleForLanguage(const std::optional<QString>& language) {
  if (!language) return std::nullopt;
  QString lower = language->toLower();
  if (lower.size() >= 3) lower = lower.left(2);
  return lookup(kLanguagesToLocale, lower);
}

std::optional<QString> LocaleHelper::getFriendlyLocale(const std::optional<QString>& locale) {
  if (!locale) return std::nullopt;
  return lookup(kLocalesToLanguage, *locale);
}

std::optional<QString> LocaleHelper::underScored(const std::optional<QString>& locale) {
  if (!locale) return std::nullopt;
  return QString(*locale).replace(QLatin1Char('-'), QLatin1Char('_'));
}

std::optional<QString> LocaleHelper::hyphenate(const std::optional<QString>& locale) {
  if (!locale) return std::nullopt;
  return QString(*locale).replace(QLatin1Char('_'), QLatin1Char('-'));
}
