// The language table, the code pages' encodings, temporary files with a suffix, resource names
// and folder copies.

#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "LegacyTestEnv.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Language.h"
#include "WIN/WIN_Misc.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(LegacyLanguageTest, TableRows) {
  struct Case {
    const char* language;
    uint16_t codePage;
    const wchar_t* win;
    const wchar_t* dotNet;
  };
  const Case cases[] = {
      {"pt-BR", 1252, L"ptb", L"pt"},     {"pt", 1252, L"ptg", L"pt-PT"},       {"en", 1252, L"enu", L"en"},
      {"zh_CN", 936, L"chs", L"zh-Hans"}, {"zh-Hant", 950, L"cht", L"zh-Hant"}, {"ja", 932, L"jpn", L"ja"},
      {"ru", 1251, L"rus", L"ru"},        {"nb", 1252, L"nor", L"nb-NO"},       {"xx", 1252, L"enu", L"en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const win::LanguageIds_t ids = win::LanguageIdsFor(c.language);
    EXPECT_EQ(ids.codePage, c.codePage);
    EXPECT_STREQ(ids.winLangId, c.win);
    EXPECT_STREQ(ids.dotNetLangId, c.dotNet);
  }
}

TEST(LegacyLanguageTest, LanguageFromTheLocaleEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* language;
  };
  const Case cases[] = {
      {"", "pt_BR.UTF-8", "pt-BR"},   {"", "pt_PT.UTF-8", "pt"}, {"de_DE.UTF-8", "pt_BR.UTF-8", "de"},
      {"", "zh_TW.UTF-8", "zh-Hant"}, {"", "C.UTF-8", "en"},     {"", "", "en"},
  };
  const std::string savedAll = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  const std::string savedLang = std::getenv("LANG") ? std::getenv("LANG") : "";
  ::unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lang);
    ::setenv("LC_ALL", c.lcAll, 1);
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(win::AppLanguage(), c.language);
  }
  ::setenv("LC_ALL", "", 1);
  ::setenv("LANG", "pt_BR.UTF-8", 1);
  EXPECT_EQ(win::AppWinLangID(), L"ptb");
  EXPECT_EQ(win::AppWinDotNetLangID(), L"pt");
  ::setenv("LC_ALL", savedAll.c_str(), 1);
  ::setenv("LANG", savedLang.c_str(), 1);
}

TEST(LegacyLanguageTest, EveryCodePageHasAWorkingConverter) {
  // One letter each code page holds, through its encoding and back.
  const std::pair<uint16_t, std::wstring> cases[] = {
      {1252, L"\u00E9"}, {1250, L"\u0159"}, {1251, L"\u0436"}, {1253, L"\u03B1"}, {1254, L"\u011F"}, {1255, L"\u05D0"},
      {1256, L"\u0639"}, {874, L"\u0E01"},  {932, L"\u3042"},  {936, L"\u4E2D"},  {949, L"\uD55C"},  {950, L"\u4E2D"},
  };
  for (const auto& [codePage, letter] : cases) {
    SCOPED_TRACE(codePage);
    const win::Encoding_t encoding = win::EncodingOfCodePage(codePage);
    ASSERT_NE(win::ConverterName(encoding), nullptr);
    const std::string bytes = glo::string(letter, encoding);
    EXPECT_FALSE(bytes.empty());
    EXPECT_NE(bytes, "?");
    EXPECT_EQ(glo::wstring(bytes, encoding), letter);
  }
  EXPECT_EQ(win::EncodingOfCodePage(437), win::gcWindows1252Encoding);
}

TEST(LegacyLanguageTest, TemporaryFileKeepsItsSuffix) {
  std::wstring path;
  {
    const win::SmartTempFile_t file(L"tcx", L".xml");
    path = file.Path();
    EXPECT_EQ(win::WPath_t(path).Ext(), L".xml");
    EXPECT_EQ(win::WPath_t(path).Name().rfind(L"tcx" + std::to_wstring(::getpid()), 0), 0u);
    EXPECT_TRUE(win::FileExists(path));
  }
  EXPECT_FALSE(win::FileExists(path));
}

TEST(LegacyLanguageTest, ResourceNamesCannotLeaveTheResourceFolder) {
  for (const wchar_t* name : {L"/etc/passwd", L"../secret.txt", L"a/../../b.xml", L"a/..", L".."}) {
    SCOPED_TRACE(legacytest::Narrow(name));
    EXPECT_THROW(win::LoadCustomResource(name), fil::FileNotFound_t);
  }
}

TEST(LegacyLanguageTest, CopiesThatDoNotOverwriteAndFolderCopies) {
  const std::string root = legacytest::MakeFolder("copies");
  legacytest::WriteText(root + "/from/a.txt", "new");
  legacytest::WriteText(root + "/from/sub/b.txt", "b");
  legacytest::WriteText(root + "/to.txt", "old");
  EXPECT_FALSE(win::CopyFileDontOverwrite(legacytest::Wide(root + "/from/a.txt"), legacytest::Wide(root + "/to.txt")));
  EXPECT_EQ(legacytest::ReadText(root + "/to.txt"), "old");
  EXPECT_TRUE(
      win::CopyFileDontOverwrite(legacytest::Wide(root + "/from/a.txt"), legacytest::Wide(root + "/fresh.txt")));
  EXPECT_EQ(legacytest::ReadText(root + "/fresh.txt"), "new");
  EXPECT_TRUE(win::CopyDir(legacytest::Wide(root + "/from"), legacytest::Wide(root + "/copy")));
  EXPECT_EQ(legacytest::ReadText(root + "/copy/sub/b.txt"), "b");
  EXPECT_FALSE(win::CopyDir(legacytest::Wide(root + "/missing"), legacytest::Wide(root + "/copy2")));
}

}  // namespace
