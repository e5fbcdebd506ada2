// The application's metadata record and the resource strings with their numbered placeholders,
// including the English tables the program ships.

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "LegacyTestEnv.h"
#include "WIN/WIN_Resource.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>

namespace {

std::unique_ptr<win::AppMetaDataContainer_t> record(const std::wstring& type, const std::wstring& user) {
  auto data = std::make_unique<win::AppMetaDataContainer_t>();
  data->productName = L"Dodoze Ostrel";
  data->version = win::Version_t(4, 3, 1, 17);
  data->buildType = type;
  data->buildUserId = user;
  data->buildDate = L"Dec 18 2026";
  data->buildTime = L"01:02:03";
  return data;
}

TEST(LegacyMetaDataTest, FormattedFieldsFollowTheBuildType) {
  const struct {
    std::wstring type, user, version;
    bool dateTime, userId, release;
  } cases[] = {
      {L"Release", L"sqa", L"4.3.1", false, false, true},
      {L"Release", L"dev", L"4.3.1", false, false, false},
      {L"Beta", L"SQA", L"4.3.1.17 Beta", false, false, false},
      {L"Internal", L"ann", L"4.3.1.17 Internal", true, true, false},
      {L"Alpha", L"ann", L"4.3.1.17 Alpha", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(legacytest::Narrow(c.type + L" " + c.user));
    const win::AppMetaData_t data(record(c.type, c.user));
    EXPECT_EQ(data.FormattedVersion(), c.version);
    EXPECT_EQ(data.FormattedDateTime().has_value(), c.dateTime);
    EXPECT_EQ(data.FormattedUserId().has_value(), c.userId);
    EXPECT_EQ(data.IsRelease(), c.release);
  }
  EXPECT_EQ(*win::AppMetaData_t(record(L"Internal", L"ann")).FormattedUserId(), L"(ann)");
}

TEST(LegacyMetaDataTest, TheInstalledRecordIsTakenOnce) {
  // The record is taken once per process: the case runs in a fresh process of this program,
  // whatever took the record here before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        win::SetAppMetaDataContainer(record(L"Beta", L"x"));
        EXPECT_TRUE(win::HasInstalledAppMetaData());
        const win::AppMetaData_t& first = win::AppMetaData();
        EXPECT_FALSE(win::HasInstalledAppMetaData());
        EXPECT_EQ(&first, &win::AppMetaData());
        EXPECT_TRUE(first.IsBeta());
        win::SetAppMetaDataContainer(record(L"Release", L"y"));  // too late: the record in use stays
        EXPECT_TRUE(win::AppMetaData().IsBeta());
        // The fresh process made private folders of its own; they go with it.
        std::error_code ignored;
        std::filesystem::remove_all(legacytest::Root(), ignored);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LegacyMetaDataTest, BuildConstantsStandInForTheBundle) {
  const auto data = win::CreateAppMetaData();
  EXPECT_EQ(data->productName, L"Dodoze Ostrel");
  EXPECT_FALSE(data->internalName.empty());
  EXPECT_EQ(data->buildType, L"Release");
}

TEST(LegacyResourceTest, ModulesNameTheirTables) {
  std::vector<std::wstring> asked;
  win::SetResourceStringSource([&](const std::wstring& table, const std::wstring& key) -> std::optional<std::wstring> {
    asked.push_back(table + L"/" + key);
    if (key == L"K2") return L"%2$@ %1$@";
    return std::nullopt;
  });
  EXPECT_EQ(win::ResourceString(L"crl", L"A", __FILE__, __LINE__), L"A");
  EXPECT_EQ(win::ResourceString(L"CRL", L"A", __FILE__, __LINE__), L"A");
  EXPECT_EQ(win::ResourceString(L"glo", L"B", __FILE__, __LINE__), L"B");
  EXPECT_EQ(win::ResourceString(L"", L"C", __FILE__, __LINE__), L"C");
  EXPECT_EQ(win::ResourceString(L"glo", L"K2", L"x", L"y", __FILE__, __LINE__), L"y x");
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"CRL_Common/A", L"CRL_Common/A", L"GLO/B", L"/C", L"GLO/K2"}));
  EXPECT_THROW(win::ResourceString(L"glo", L"K2", L"only", __FILE__, __LINE__), glo::Assert_t);
  const glo::InvalidInput_t invalid(L"glo", L"K3", "in.cpp", 3);
  EXPECT_EQ(invalid.Input(), L"K3");
  win::SetResourceStringSource(nullptr);
}

// The lines "key" = "value"; of a shipped table.
std::map<std::wstring, std::wstring> shippedTable(const std::string& name) {
  const std::string text = legacytest::ReadText(std::string(LEGACY_IO_SOURCE_DIR) + "/Resources/en.lproj/" + name);
  std::map<std::wstring, std::wstring> table;
  const std::regex line(R"rx("((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)rx");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    table[legacytest::Wide((*it)[1])] = legacytest::Wide((*it)[2]);
  return table;
}

TEST(LegacyResourceTest, ShippedPhrasesUseEveryArgument) {
  const auto glo = shippedTable("GLO.strings");
  const auto win = shippedTable("WIN.strings");
  ASSERT_EQ(glo.size(), 8u);
  ASSERT_EQ(win.size(), 3u);
  win::SetResourceStringSource([&](const std::wstring& table, const std::wstring& key) -> std::optional<std::wstring> {
    const auto& source = table == L"GLO" ? glo : win;
    const auto it = source.find(key);
    return it == source.end() ? std::nullopt : std::optional<std::wstring>(it->second);
  });
  EXPECT_EQ(win::ResourceString(L"glo", L"IDS_GLO_3", L"2", L"5", __FILE__, __LINE__), L"2 hr 5 min");
  for (const wchar_t* key : {L"IDS_GLO_4", L"IDS_GLO_5", L"IDS_GLO_7", L"IDS_GLO_8"})
    EXPECT_NO_THROW(win::ResourceString(L"glo", key, L"1", __FILE__, __LINE__));
  EXPECT_NO_THROW(win::ResourceString(L"glo", L"IDS_GLO_6", L"1", L"2", __FILE__, __LINE__));
  for (const wchar_t* key : {L"IDS_WIN_2", L"IDS_WIN_3", L"IDS_WIN_10"})
    EXPECT_NO_THROW(win::ResourceString(L"win", key, L"1", __FILE__, __LINE__));
  win::SetResourceStringSource(nullptr);
}

}  // namespace
