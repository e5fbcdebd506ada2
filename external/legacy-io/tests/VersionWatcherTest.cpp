// Version numbers, the application metadata made from the program's information keys, and the
// folder watcher.

#include "GLO/GLO_Exception.h"
#include "LegacyTestEnv.h"
#include "THR/THR_Stack.h"
#include "WIN/WIN_FolderWatcher.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Resource.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(LegacyVersionTest, ParsingAndTexts) {
  struct Case {
    const char* text;
    const wchar_t* str;
    const wchar_t* majorMinor;
    const wchar_t* device;
  };
  const Case cases[] = {
      {"1.2", L"1.2.0.0", L"1.2", L"1.02"},        {"1.2.3.4.5", L"1.2.3.4", L"1.2", L"1.02"},
      {"1..2", L"1.2.0.0", L"1.2", L"1.02"},       {"1.x.3", L"1.3.0.0", L"1.3", L"1.03"},
      {"3.5", L"3.5.0.0", L"3.5", L"3.05"},        {"3.70", L"3.70.0.0", L"3.70", L"3.70"},
      {"3.123", L"3.123.0.0", L"3.123", L"3.123"}, {"4.3.1.17 Beta", L"4.3.1.17", L"4.3", L"4.03"},
      {" 7.70000.8", L"7.8.0.0", L"7.8", L"7.08"},  // a number above 65535 is skipped
      {"", L"0.0.0.0", L"0.0", L"0.00"},           {"abc", L"0.0.0.0", L"0.0", L"0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const win::Version_t v{std::string(c.text)};
    EXPECT_EQ(v.Str(), c.str);
    EXPECT_EQ(v.MajorMinorString(), c.majorMinor);
    EXPECT_EQ(v.DeviceString(), c.device);
    EXPECT_EQ(win::Version_t(legacytest::Wide(c.text)), v);
  }
}

TEST(LegacyVersionTest, OrderAndStackRoundTrip) {
  const win::Version_t a(1, 2, 3, 4), b(1, 2, 4, 0), c(2, 0, 0, 0);
  EXPECT_TRUE(a.LessThan(b));
  EXPECT_TRUE(b.LessThan(c));
  EXPECT_FALSE(c.LessThan(a));
  EXPECT_FALSE(a.LessThan(a));

  thr::Stack_t stack;
  stack << a << c;
  win::Version_t first, second;
  stack >> second >> first;
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, c);
}

TEST(LegacyAppMetaDataTest, BuildTypeFromTheVersionKey) {
  win::BundleInfo_t info;
  info.name = "Dodoze Ostrel";
  info.executable = "dodoze-ostrel-service";
  info.buildUserId = "builder";
  info.partNumber = "006-A1234-00";

  info.version = "4.2.1 Beta";
  auto beta = win::MetaDataFromBundleInfo(info);
  EXPECT_EQ(beta->buildType, L"Beta");
  EXPECT_EQ(beta->version, win::Version_t(4, 2, 1, 0));
  EXPECT_EQ(beta->productName, L"Dodoze Ostrel");
  EXPECT_EQ(beta->internalName, L"dodoze-ostrel-service");
  EXPECT_EQ(beta->partNumber, L"006-A1234-00");
  EXPECT_EQ(beta->buildUserId, L"builder");
  EXPECT_TRUE(beta->betaEmail.empty());

  info.version = "4.2.1";
  EXPECT_EQ(win::MetaDataFromBundleInfo(info)->buildType, L"Release");
  info.version = "4.2.1 Gamma";
  EXPECT_THROW(win::MetaDataFromBundleInfo(info), glo::Assert_t);

  info.version = "4.2.1";
  info.testReleaseBuild = true;
  EXPECT_EQ(win::MetaDataFromBundleInfo(info)->buildUserId, L"SQA");

  // This build's own keys make a valid record.
  const auto own = win::CreateAppMetaData();
  EXPECT_EQ(own->productName, L"Dodoze Ostrel");
  EXPECT_FALSE(own->buildDate.empty());
  EXPECT_FALSE(own->buildType.empty());
}

class RecordingDelegate : public win::FolderWatcherDelegate_t {
 public:
  void FolderContentsChanged(win::FolderWatcher_t&) override {
    std::lock_guard<std::mutex> guard(mMutex);
    ++changes;
    mChanged.notify_all();
  }
  void FolderMoved(win::FolderWatcher_t&, const std::string& newPath) override {
    std::lock_guard<std::mutex> guard(mMutex);
    moves.push_back(newPath);
    mChanged.notify_all();
  }
  bool WaitUntil(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, 5s, condition);
  }
  int changes = 0;
  std::vector<std::string> moves;

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
};

TEST(LegacyFolderWatcherTest, ChangesAreGatheredAndMovesGiveTheNewPath) {
  const std::string folder = legacytest::MakeFolder("watched");
  RecordingDelegate delegate;
  win::FolderWatcher_t watcher(&delegate, folder, 0.2);
  ASSERT_GE(watcher.FileDescriptor(), 0);

  // Three files within the latency are one report.
  for (const char* name : {"a.fit", "b.fit", "c.fit"}) legacytest::WriteText(folder + "/" + name, "x");
  ASSERT_TRUE(delegate.WaitUntil([&] { return delegate.changes >= 1; }));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(delegate.changes, 1);
  EXPECT_TRUE(delegate.moves.empty());

  // Renaming the folder reports its new path.
  const std::string moved = legacytest::Root() + "/watched-moved";
  ASSERT_EQ(std::rename(folder.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(delegate.WaitUntil([&] { return !delegate.moves.empty(); }));
  EXPECT_EQ(delegate.moves.front(), moved);

  // After shutdown nothing is reported.
  watcher.Shutdown();
  const int before = delegate.changes;
  legacytest::WriteText(moved + "/d.fit", "x");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(delegate.changes, before);
}

TEST(LegacyFolderWatcherTest, MissingFolderGivesNoCalls) {
  RecordingDelegate delegate;
  win::FolderWatcher_t watcher(&delegate, legacytest::Root() + "/no-such-folder", 0.05);
  EXPECT_LT(watcher.FileDescriptor(), 0);
}

}  // namespace
