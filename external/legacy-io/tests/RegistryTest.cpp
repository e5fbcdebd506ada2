// The emulated registry over the in-memory store, and TXString beneath it.

#include "WIN/TXString.h"
#include "WIN/WIN_Registry.h"
#include "tests/support/ThreadState.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

class LegacyRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { win::MacRegistryStore().Reset(std::make_shared<win::RegDictionary_t>()); }
};

TEST_F(LegacyRegistryTest, PathsOpenWithEitherSeparatorAndEitherHive) {
  RegistryUtils::SetRegistryValue(1, L"Software\\Dodoze\\Settings", L"Name", std::string("value"));
  EXPECT_TRUE(RegistryUtils::PathExists(1, L"Software/Dodoze/Settings"));
  EXPECT_TRUE(RegistryUtils::PathExists(2, L"Software\\Dodoze\\Settings"));
  TXString text;
  EXPECT_TRUE(RegistryUtils::GetRegistryValue(2, L"Software/Dodoze/Settings", L"Name", text));
  EXPECT_EQ(std::string(text.GetAsChars()), "value");
  // Reading a path that does not exist creates nothing.
  EXPECT_FALSE(RegistryUtils::GetRegistryValue(1, L"Software/Other/Key", L"Name", text));
  EXPECT_FALSE(RegistryUtils::PathExists(1, L"Software/Other"));
  EXPECT_GT(win::MacRegistryStore().SaveCount(), 0u);
}

TEST_F(LegacyRegistryTest, ValueKindsAndBufferReads) {
  const wchar_t* key = L"Software\\Dodoze\\Data";
  const uint8_t three[] = {1, 2, 3}, five[] = {1, 2, 3, 4, 5}, ten[10] = {};
  RegistryUtils::SetRegistryValue(1, key, L"three", three, 3);
  RegistryUtils::SetRegistryValue(1, key, L"five", five, 5);
  RegistryUtils::SetRegistryValue(1, key, L"ten", ten, 10);
  RegistryUtils::SetRegistryValue(1, key, L"number", 0x01020304u);
  RegistryUtils::SetRegistryValue(1, key, L"text", std::string("t"));
  int value = 0;
  EXPECT_FALSE(RegistryUtils::GetRegistryValue(1, key, L"three", value));
  EXPECT_FALSE(RegistryUtils::GetRegistryValue(1, key, L"five", value));
  EXPECT_TRUE(RegistryUtils::GetRegistryValue(1, key, L"number", value));
  EXPECT_EQ(value, 0x01020304);
  uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(RegistryUtils::GetRegistryValue(1, key, L"missing", buffer, 4), 0xFFFFFFFFu);
  EXPECT_EQ(RegistryUtils::GetRegistryValue(1, key, L"text", buffer, 4), 0u);
  EXPECT_EQ(RegistryUtils::GetRegistryValue(1, key, L"ten", buffer, 4), 10u);
  EXPECT_EQ(buffer[0], 9);  // too large for the buffer: nothing copied
  EXPECT_EQ(RegistryUtils::ValueCount(1, key), 5u);
  EXPECT_EQ(RegistryUtils::SubKeyCount(1, L"Software\\Dodoze"), 1u);
  TXString name;
  EXPECT_TRUE(RegistryUtils::SubKeyName(1, L"Software\\Dodoze", 0, name));
  EXPECT_EQ(name, TXString("Data"));
  EXPECT_FALSE(RegistryUtils::SubKeyName(1, L"Software\\Dodoze", 1, name));
}

TEST_F(LegacyRegistryTest, RemovingTerminalNodes) {
  RegistryUtils::SetRegistryValue(1, L"Software\\Dodoze\\Data", L"v", 1u);
  EXPECT_FALSE(RegistryUtils::RemoveTerminlNodeOfPath(1, L"Software"));
  EXPECT_TRUE(RegistryUtils::PathExists(1, L"Software"));
  EXPECT_TRUE(RegistryUtils::RemoveTerminlNodeOfPath(1, L"Software\\Dodoze\\Data\\"));
  EXPECT_FALSE(RegistryUtils::PathExists(1, L"Software\\Dodoze\\Data"));
  EXPECT_TRUE(RegistryUtils::PathExists(1, L"Software\\Dodoze"));

  // A value and a subkey share one name space.
  RegistryUtils::SetRegistryValue(1, L"Software", L"Dodoze", 5u);
  EXPECT_FALSE(RegistryUtils::PathExists(1, L"Software\\Dodoze"));
  EXPECT_EQ(RegistryUtils::SubKeyCount(1, L"Software"), 0u);
}

TEST_F(LegacyRegistryTest, NamedKeysAndTypedValues) {
  EXPECT_EQ(win::SettingsKey().Path(), L"Software\\Dodoze\\Settings");
  EXPECT_EQ(win::DataKey().Path(), L"Software\\Dodoze\\Data");
  EXPECT_EQ(win::DodozeLocalMachineKey().Path(), L"HKEY_LOCAL_MACHINE\\Software\\Dodoze");
  EXPECT_EQ(win::CommonCurrentUserKey().Path(), L"Software\\Dodoze\\Common");

  const uint8_t two = 2;
  win::SettingsKey().SetBinaryValue(L"ShowDebug", &two, 1);
  RegistryUtils::SetRegistryValue(1, L"Software\\Dodoze\\Settings", L"UserTimeZoneId", std::string("Europe/Oslo"));
  const win::Registry_t settings(win::SettingsKey());
  EXPECT_TRUE(settings.UseLocalTime.Get());
  EXPECT_EQ(settings.UserUtcOffset.Get().Seconds(), 0.0);
  EXPECT_EQ(settings.UserTimeZoneId.Get(), L"Europe/Oslo");
  EXPECT_FALSE(settings.ShowDebug.IsPresent());  // a byte of 2 is deleted
  EXPECT_FALSE(win::SettingsKey().ValueExists(L"ShowDebug"));
  EXPECT_TRUE(win::SettingsKey().ValueExists(L"UseLocalTime"));
  EXPECT_THROW(settings.ShowUsbDebug.Get(), win::RegException_t);

  win::RegValue_t<glo::TimeSpan_t> offset(win::SettingsKey(), L"UserUtcOffset", std::nullopt);
  offset.Set(glo::TimeSpan_t(-3600));
  win::ConstRegValue_t<glo::TimeSpan_t> reread(win::SettingsKey(), L"UserUtcOffset");
  EXPECT_EQ(reread.Get().Seconds(), -3600);
  EXPECT_THROW(win::SettingsKey().GetBinaryValue(L"UserTimeZoneId", nullptr, 0), win::RegError_t);
  EXPECT_THROW(win::SettingsKey().SubKeyName(3), win::RegException_t);
  try {
    win::SettingsKey().ValueName(40);
  } catch (const win::RegException_t& e) {
    EXPECT_STREQ(e.what(), "Reg name: 'Software\\Dodoze\\Settings'; ");
  }
}

TEST_F(LegacyRegistryTest, CursorsHoldTheStoreWhileTheyWalk) {
  std::atomic<bool> written{false};
  std::atomic<pid_t> writerThread{0};
  std::thread writer;
  {
    CRegistry cursor(1);
    ASSERT_TRUE(cursor.OpenKeyPath(TXString("A/B"), true));
    writer = std::thread([&] {
      writerThread = gettid();
      RegistryUtils::SetRegistryValue(1, L"A\\B", L"late", 1u);
      written = true;
    });
    while (writerThread == 0) std::this_thread::yield();
    ostrel::test::waitUntilAsleep(writerThread, [&] { return written.load(); });
    EXPECT_FALSE(written);  // waits for the cursor
    EXPECT_EQ(cursor.ValueCount(), 0u);
  }
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(RegistryUtils::ValueCount(1, L"A\\B"), 1u);
}

TEST(LegacyTXStringTest, SearchingSlicingTrimming) {
  const TXString path("a/b/c");
  EXPECT_EQ(path.Find("/"), 1);
  EXPECT_EQ(path.ReverseFind("/"), 3);
  EXPECT_EQ(path.ReverseFind("/", 2), 1);
  EXPECT_EQ(path.Find("x"), -1);
  EXPECT_EQ(path.FindNoCase("B"), 2);
  EXPECT_EQ(path.FindOneOf("cb"), 2);
  EXPECT_EQ(path.FindOneNotOf("a/"), 2);
  EXPECT_EQ(path.ReverseFindOneNotOf("c/"), 2);
  EXPECT_EQ(path.Mid(2, 1), TXString("b"));
  EXPECT_EQ(path.Right(1), TXString("c"));
  EXPECT_EQ(TXString("a//").TrimRight("/"), TXString("a"));
  EXPECT_EQ(TXString("//").TrimRight("/"), TXString());
  TXString backslashes("C:\\a\\b\\c");
  EXPECT_EQ(backslashes.Replace("\\", "/"), 3);
  EXPECT_EQ(backslashes, TXString("C:/a/b/c"));
  TXString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(empty.GetAsChars(), "");
  EXPECT_EQ(TXString("abc").CompareNoCase("ABC"), 0);
  EXPECT_EQ(TXString("abc").Compare("abd"), -1);
}

TEST(LegacyTXStringTest, EncodingsAndNumbers) {
  const TXString latin("\xE9");
  EXPECT_EQ(latin.GetAsNative(), u"\u00E9");
  EXPECT_EQ(TXString(L'\U0001F600').GetAsNative(), glo::PlatformString(1, char16_t(0xF600)));
  TXString number;
  number.SetFrom(1.5);
  EXPECT_EQ(number, TXString("1.500000"));
  number.SetFrom(int64_t(-7));
  EXPECT_EQ(number, TXString("-7"));
  int64_t parsed = 0;
  EXPECT_TRUE(TXString("42abc").GetAs(parsed));
  EXPECT_EQ(parsed, 42);
  EXPECT_FALSE(TXString().GetAs(parsed));
  TXString loaded;
  EXPECT_TRUE(loaded.LoadString(1234));
  EXPECT_EQ(loaded, TXString("1234"));
  const TXString ints(L"ab");
  EXPECT_EQ(std::wstring(ints.GetAsInts()), L"ab");
  char bytes[3] = {'x', 'x', 'x'};
  TXString("abcd").FillBuffer(bytes, 3, 2);
  EXPECT_EQ(std::string(bytes, 3), std::string("a\0x", 3));
  TXString buffer("abc");
  char* raw = buffer.GetBuffer(8);
  std::strcpy(raw, "xyz\xE9");
  buffer.ReleaseBuffer(2);
  EXPECT_EQ(buffer, TXString("xy"));
}

}  // namespace
