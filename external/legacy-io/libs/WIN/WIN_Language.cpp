#include "WIN/WIN_Language.h"

#include "GLO/GLO_String.h"

#include <cstdlib>
#include <sstream>

namespace win {

namespace {

struct Row_t {
  const char* language;
  LanguageIds_t ids;
};

const Row_t kRows[] = {
    {"en", {1252, L"enu", L"en"}},          {"ar", {1256, L"aru", L"ar"}},
    {"zh-Hans", {936, L"chs", L"zh-Hans"}}, {"zh_CN", {936, L"chs", L"zh-Hans"}},
    {"zh-Hant", {950, L"cht", L"zh-Hant"}}, {"zh_TW", {950, L"cht", L"zh-Hant"}},
    {"cs", {1250, L"csy", L"cs"}},          {"da", {1252, L"dan", L"da"}},
    {"de", {1252, L"deu", L"de"}},          {"el", {1253, L"ell", L"el"}},
    {"es", {1252, L"esp", L"es"}},          {"fi", {1252, L"fin", L"fi"}},
    {"fr", {1252, L"fra", L"fr"}},          {"he", {1255, L"heb", L"he"}},
    {"hu", {1250, L"hun", L"hu"}},          {"hr", {1250, L"hrv", L"hr"}},
    {"it", {1252, L"ita", L"it"}},          {"ja", {932, L"jpn", L"ja"}},
    {"ko", {949, L"kor", L"ko"}},           {"nl", {1252, L"nld", L"nl"}},
    {"nb", {1252, L"nor", L"nb-NO"}},       {"pl", {1250, L"plk", L"pl"}},
    {"pt", {1252, L"ptg", L"pt-PT"}},       {"pt-BR", {1252, L"ptb", L"pt"}},
    {"ru", {1251, L"rus", L"ru"}},          {"sk", {1250, L"sky", L"sk"}},
    {"sl", {1250, L"slv", L"sl"}},          {"sv", {1252, L"sve", L"sv-SE"}},
    {"th", {874, L"tha", L"th"}},           {"tr", {1254, L"trk", L"tr"}},
    {"uk", {1251, L"ukr", L"uk"}},
};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "pt_BR.UTF-8@euro" -> "pt-BR"; "zh_CN" -> "zh-Hans", "zh_TW" -> "zh-Hant"; "" for none.
std::string canonical(std::string locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  if (locale == "zh_CN" || locale == "zh_SG") return "zh-Hans";
  if (locale == "zh_TW" || locale == "zh_HK" || locale == "zh_MO") return "zh-Hant";
  for (auto& c : locale)
    if (c == '_') c = '-';
  // Only the regions the tables tell apart are kept.
  if (locale.rfind("pt-BR", 0) == 0) return "pt-BR";
  return locale.substr(0, locale.find('-'));
}

}  // namespace

LanguageIds_t LanguageIdsFor(const std::string& language) {
  for (const auto& row : kRows)
    if (language == row.language) return row.ids;
  return kRows[0].ids;
}

std::string AppLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string value = env(name);
    if (value.empty()) continue;
    const std::string language = canonical(value);
    return language.empty() ? "en" : language;
  }
  return "en";
}

uint16_t WindowsCodePage() {
  static const uint16_t codePage = LanguageIdsFor(AppLanguage()).codePage;
  return codePage;
}

std::wstring AppWinLangID() { return LanguageIdsFor(AppLanguage()).winLangId; }
std::wstring AppWinDotNetLangID() { return LanguageIdsFor(AppLanguage()).dotNetLangId; }

std::wstring AppISOLangID() {
  static const std::wstring id = [] {
    const std::string language = AppLanguage();
    const std::string part = language.substr(0, language.find('-'));
    return glo::wstring(part.empty() ? "en" : part, Utf8Encoding());
  }();
  return id;
}

std::vector<std::wstring> PreferredISOLangIDs() {
  static const std::vector<std::wstring> ids = [] {
    std::vector<std::wstring> out;
    std::stringstream list(env("LANGUAGE"));
    for (std::string item; std::getline(list, item, ':');) {
      const std::string language = canonical(item);
      if (!language.empty()) out.push_back(glo::wstring(language, Utf8Encoding()));
    }
    if (out.empty()) out.push_back(glo::wstring(AppLanguage(), Utf8Encoding()));
    return out;
  }();
  return ids;
}

Encoding_t AppEncoding() {
  static const Encoding_t encoding = EncodingOfCodePage(WindowsCodePage());
  return encoding;
}

}  // namespace win
