#pragma once
// The application language and the Windows identifiers the legacy code derives from it. The
// language comes from the locale environment (LC_ALL, LC_MESSAGES, LANG; "pt_BR.UTF-8" is
// "pt-BR"), "en" when none is set or it is "C"/"POSIX".

#include "WIN/WIN_Encoding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct LanguageIds_t {
  uint16_t codePage;
  const wchar_t* winLangId;     // "enu", "ptb", ...
  const wchar_t* dotNetLangId;  // "en", "pt", ...
};

// The row of a language ("pt-BR", "zh-Hans", "zh_CN", ...); the "en" row for one not listed.
LanguageIds_t LanguageIdsFor(const std::string& language);
// The locale environment's language as a canonical identifier ("pt-BR", "de"), "en" without one.
std::string AppLanguage();

// Taken on the first call and kept.
uint16_t WindowsCodePage();
// Looked up at every call.
std::wstring AppWinLangID();
std::wstring AppWinDotNetLangID();
// The language part of the application language ("pt"); taken once.
std::wstring AppISOLangID();
// The user's languages in order (LANGUAGE, else the application language); "en" alone when empty.
std::vector<std::wstring> PreferredISOLangIDs();
// The encoding of WindowsCodePage(), taken once.
Encoding_t AppEncoding();
// The Windows code page of UTF-16.
inline uint16_t AppCodePage() { return 1200; }

}  // namespace win
