// Application folders on the XDG layout, system facts from /proc and /sys, and the desktop
// reached through one seam.

#include "LegacyTestEnv.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Path.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using legacytest::Wide;

TEST(LegacyPathTest, FoldersFollowTheXdgLayout) {
  const std::string root = legacytest::Root();
  EXPECT_EQ(win::AppDataPath(L"Sub"), Wide(root + "/data/Dodoze/Sub/"));
  const auto all = win::AllAppSupportPaths(L"");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), Wide(root + "/data/Dodoze"));
  EXPECT_EQ(std::set<std::wstring>(all.begin(), all.end()).size(), all.size());
  EXPECT_FALSE(win::NetworkAppSupportPath(L"").has_value());
  EXPECT_EQ(win::ApplicationCachePath(L"x"), Wide(root + "/cache/") + win::MainBundleIdentifier() + L"/x/");
  EXPECT_EQ(win::UserHomePath(L"Music"), Wide(root + "/home/Music/"));
  EXPECT_TRUE(win::PosixUserHomePath().has_value());
  const std::wstring temp = win::AppTempPath();
  EXPECT_TRUE(win::DirectoryExists(temp));
  EXPECT_EQ(temp.rfind(win::TempPath(), 0), 0u);
  std::filesystem::remove(legacytest::Narrow(temp));

  win::MainBundleIdentifier(L"com.example.test");
  EXPECT_EQ(win::MainBundleIdentifier(), L"com.example.test");
  // The known folders keep their spelling even where they do not exist.
  EXPECT_EQ(win::GetFilenameOnDisk(Wide(root + "/data/Dodoze")), Wide(root + "/data/Dodoze"));
}

TEST(LegacyPathTest, SystemFactsFromProcAndSys) {
  const std::string fake = legacytest::MakeFolder("system");
  win::SetSystemRoot(fake);
  EXPECT_EQ(win::NumberOfProcessors(), 1u);  // nothing to read
  EXPECT_EQ(win::ProcessorSpeedInGHz(), 0.0f);
  EXPECT_FALSE(win::LaptopIsRunningOnBattery());

  legacytest::WriteText(fake + "/proc/cpuinfo",
                        "processor\t: 0\nmodel name\t: Test CPU\nphysical id\t: 0\ncore id\t: 0\ncpu MHz\t: 2400.0\n\n"
                        "processor\t: 1\nmodel name\t: Test CPU\nphysical id\t: 0\ncore id\t: 0\ncpu MHz\t: 2400.0\n\n"
                        "processor\t: 2\nmodel name\t: Test CPU\nphysical id\t: 0\ncore id\t: 1\ncpu MHz\t: 2400.0\n");
  legacytest::WriteText(fake + "/sys/class/power_supply/BAT0/type", "Battery\n");
  legacytest::WriteText(fake + "/sys/class/power_supply/BAT0/status", "Discharging\n");
  legacytest::WriteText(fake + "/sys/class/power_supply/AC/type", "Mains\n");
  legacytest::WriteText(fake + "/sys/class/power_supply/AC/online", "0\n");
  legacytest::WriteText(fake + "/sys/class/dmi/id/product_name", "Test Book\n");
  EXPECT_EQ(win::NumberOfProcessors(), 3u);
  EXPECT_EQ(win::NumberOfPhysicalProcessors(), 2u);
  EXPECT_FLOAT_EQ(win::ProcessorSpeedInGHz(), 2.4f);
  EXPECT_EQ(win::ProcessorType(), L"Test CPU");
  EXPECT_EQ(win::MachineModel(), L"Test Book");
  EXPECT_TRUE(win::LaptopIsRunningOnBattery());
  EXPECT_NE(win::ProcessorStr().find(L"Test Book"), std::wstring::npos);
  EXPECT_NE(win::ProcessorStr().find(L"3 CPU(s)"), std::wstring::npos);
  legacytest::WriteText(fake + "/sys/class/power_supply/AC/online", "1\n");
  EXPECT_FALSE(win::LaptopIsRunningOnBattery());
  win::SetSystemRoot("");
  EXPECT_EQ(win::OsStr().rfind(L"Linux ", 0), 0u);
  EXPECT_GT(win::RamSizeKilobytes(), 0u);
}

TEST(LegacyPathTest, DesktopRequestsGoThroughTheSeamAsArguments) {
  std::vector<std::string> opened;
  win::DesktopHooks_t hooks;
  hooks.open = [&](const std::string& target) {
    opened.push_back(target);
    return true;
  };
  win::SetDesktopHooks(hooks);
  EXPECT_TRUE(win::OpenLink(L"example.com/a b"));
  EXPECT_TRUE(win::OpenLink(L"http://example.com/x"));
  EXPECT_TRUE(win::SendEmail(L"a@b.example", L"Hi & bye", L"line1\nline2?x=1"));
  const std::string file = legacytest::Root() + "/data/open.txt";
  legacytest::WriteText(file, "x");
  EXPECT_TRUE(win::OpenFile(Wide(file), std::nullopt, false));
  EXPECT_FALSE(win::OpenFile(Wide(file + ".missing"), std::nullopt, false));
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[0], "https://example.com/a b");
  EXPECT_EQ(opened[1], "http://example.com/x");
  EXPECT_EQ(opened[2], "mailto:a%40b.example?subject=Hi%20%26%20bye&body=line1%0Aline2%3Fx%3D1");
  EXPECT_EQ(opened[3], file);
  EXPECT_EQ(win::MainScreenScaleFactor(), 1.0f);
  EXPECT_FALSE(win::IsAppModal());
  win::SetDesktopHooks({});
}

TEST(LegacyPathTest, ChildProcessesTakeArgumentLists) {
  EXPECT_EQ(win::RunProcess({"true"}, true), 0);
  EXPECT_EQ(win::RunProcess({"false"}, true), 1);
  EXPECT_FALSE(win::RunProcess({"/nonexistent/program"}, true).has_value());
  const std::string target = legacytest::Root() + "/data/touched; rm -rf nothing";
  EXPECT_EQ(win::RunProcess({"touch", target}, true), 0);
  EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
