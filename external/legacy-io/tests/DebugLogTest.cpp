// The registry store's write-back and the debug logs' files.

#include "GLO/GLO_Exception.h"
#include "LegacyTestEnv.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Registry.h"
#include "WIN/WIN_Resource.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A backend standing in for the program's preferences: a tree plus another key of the domain.
struct FakePreferences {
  std::mutex mutex;
  std::optional<win::RegDictionary_t> registryRoot;
  std::string otherKey = "kept";
  int writes = 0;

  win::RegistryBackend_t Backend() {
    win::RegistryBackend_t backend;
    backend.load = [this] {
      std::lock_guard<std::mutex> guard(mutex);
      return registryRoot;
    };
    backend.store = [this](const win::RegDictionary_t& tree) {
      std::lock_guard<std::mutex> guard(mutex);
      registryRoot = tree;
      ++writes;
    };
    backend.readBool = [](const std::string& key) -> std::optional<bool> {
      if (key == "AppTestReleaseBuild") return true;
      return std::nullopt;
    };
    return backend;
  }
  int Writes() {
    std::lock_guard<std::mutex> guard(mutex);
    return writes;
  }
};

const win::RegEntry_t* find(const win::RegDictionary_t& tree, const std::vector<std::u16string>& path) {
  const win::RegDictionary_t* level = &tree;
  const win::RegEntry_t* entry = nullptr;
  for (const auto& name : path) {
    if (!level) return nullptr;
    const auto it = level->find(name);
    if (it == level->end()) return nullptr;
    entry = &it->second;
    level = entry->IsKey() ? std::get<std::shared_ptr<win::RegDictionary_t>>(entry->value).get() : nullptr;
  }
  return entry;
}

class LegacyRegistryStoreTest : public ::testing::Test {
 protected:
  // The store is the program's: a save an earlier case left pending goes out (to the backend it
  // was meant for) before this case counts the writes of its own.
  void SetUp() override { win::FlushRegistryStore(); }
  void TearDown() override { win::SetRegistryBackend({}); }
};

TEST_F(LegacyRegistryStoreTest, ABurstOfSavesWritesOnceAndKeepsOtherKeys) {
  FakePreferences prefs;
  win::SetRegistryBackend(prefs.Backend());
  // A first run finds no tree and writes nothing until something changes.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(prefs.Writes(), 0);
  {
    // Ten saves in one burst, long enough for the timer of the first save to fire and wait for
    // the tree while the others start it again.
    std::lock_guard<std::recursive_mutex> burst(win::MacRegistryStore().Lock());
    for (unsigned i = 0; i < 10; ++i) {
      RegistryUtils::SetRegistryValue(1, L"Software\\Dodoze\\Settings", (L"V" + std::to_wstring(i)).c_str(), i);
      if (i == 0) std::this_thread::sleep_for(10ms);
    }
  }
  for (int i = 0; i < 2000 && prefs.Writes() == 0; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(prefs.Writes(), 1);
  EXPECT_EQ(prefs.otherKey, "kept");

  // Integers are 4 bytes of data; the layout sits below the root.
  ASSERT_TRUE(prefs.registryRoot);
  const auto* v7 = find(*prefs.registryRoot, {u"Software", u"Dodoze", u"Settings", u"V7"});
  ASSERT_NE(v7, nullptr);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(v7->value), (std::vector<uint8_t>{7, 0, 0, 0}));
}

TEST_F(LegacyRegistryStoreTest, LoadedTreeIsReadAndNumbersOfOtherWritersToo) {
  FakePreferences prefs;
  win::RegDictionary_t root;
  auto software = std::make_shared<win::RegDictionary_t>();
  auto dodoze = std::make_shared<win::RegDictionary_t>();
  (*dodoze)[u"Count"].value = int64_t(42);
  (*dodoze)[u"Flag"].value = std::vector<uint8_t>{1};
  (*software)[u"Dodoze"].value = dodoze;
  root[u"Software"].value = software;
  prefs.registryRoot = root;
  win::SetRegistryBackend(prefs.Backend());
  // The store holds its own copy: the backend's tree is not changed in place.
  RegistryUtils::SetRegistryValue(1, L"Software\\Dodoze", L"New", 1u);
  int count = 0;
  EXPECT_TRUE(RegistryUtils::GetRegistryValue(1, L"Software\\Dodoze", L"Count", count));
  EXPECT_EQ(count, 42);
  uint8_t flag = 0;
  EXPECT_EQ(RegistryUtils::GetRegistryValue(1, L"Software\\Dodoze", L"Flag", &flag, 1), 1u);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(dodoze->count(u"New"), 0u);
  // The shutdown's flush writes the pending change at once.
  win::FlushRegistryStore();
  EXPECT_GE(prefs.Writes(), 1);
  EXPECT_NE(find(*prefs.registryRoot, {u"Software", u"Dodoze", u"New"}), nullptr);
  // A boolean preference of the program reaches the metadata.
  EXPECT_TRUE(win::IsTestReleaseBuildType(L"Release"));
}

std::string dataFolder() { return legacytest::Root() + "/data/Dodoze/"; }

TEST(LegacyDebugLogTest, FileNames) {
  EXPECT_EQ(win::DebugFileDirectory(), legacytest::Wide(dataFolder()));
  EXPECT_EQ(win::DebugFilePath(L"", L"IoLinkDebug.txt"), legacytest::Wide(dataFolder() + "IoLinkDebug.txt.log"));
  EXPECT_EQ(win::DebugFilePath(L"", L""), legacytest::Wide(dataFolder() + "Dodoze Ostrel.log"));
  EXPECT_EQ(win::DebugFilePath(L"Usb", L""), legacytest::Wide(dataFolder() + "Dodoze OstrelUsb.log"));
  EXPECT_TRUE(std::filesystem::is_directory(dataFolder()));
}

TEST(LegacyDebugLogTest, HeaderPrefixesAndLines) {
  const std::string path = dataFolder() + "Lines.log";
  {
    win::DebugServer_t off(L"Off", false);
    off.PrintStr("nothing\n");
    win::DebugServer_t unused(L"Unused", true);
  }
  EXPECT_FALSE(std::filesystem::exists(dataFolder() + "Off.log"));
  EXPECT_FALSE(std::filesystem::exists(dataFolder() + "Unused.log"));

  for (int run = 0; run < 2; ++run) {
    win::DebugServer_t log(L"Lines", true);
    log.PrintStr("one ");
    log.PrintData(42);
    log.PrintData('c');
    log.PrintStr(L" two\n");
    // The line ends after "a"; "b" starts the next line bare, and the next print adds a prefix.
    log.PrintStr("a\nb");
    log.PrintStr(" end\n");
    log.PrintException(glo::Exception_t("x.cpp", 9, std::wstring(L"broke"), "sub"), "extra");
  }
  const std::string text = legacytest::ReadText(path);
  const std::string time = R"([^\n*]+?)";
  const std::string header = time + R"( \*{17} New Run \*{28}\nApplication Version: \d+\.\d+\.\d+\.\d+ \w+\n)";
  const std::string body = time + R"(: one 42c two\n)" + time + R"(: a\nb)" + time + R"(:  end\n)" + time +
                           R"(: Error: x\.cpp 9 SubId: sub broke  extra\n)";
  EXPECT_TRUE(std::regex_match(text, std::regex(header + body + header + body))) << text;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An exception names its source file from the top of the tree, never with the folder of the
// machine that built it; a file outside the tree keeps only its name.
TEST(LegacyDebugLogTest, ExceptionsNameTheirSourceFromTheTopOfTheTree) {
  const struct {
    std::string given;
    const char* named;
  } cases[] = {
      {__FILE__, "external/legacy-io/tests/DebugLogTest.cpp"},
      {"x.cpp", "x.cpp"},
      {"external/legacy-io/libs/XML/impl/XML_LSParser", "external/legacy-io/libs/XML/impl/XML_LSParser"},
      {"/elsewhere/build/gen/Generated.cpp", "Generated.cpp"},
  };
  for (const auto& c : cases) {
    win::DebugServer_t off(L"Off", false);
    EXPECT_EQ(glo::Exception_t(off, c.given.c_str(), 1, std::wstring(L"x"), "", false).File(), c.named) << c.given;
  }
}

TEST(LegacyDebugLogTest, ResetKeepsThePreviousFile) {
  const std::string path = dataFolder() + "Reset.log";
  win::DebugServer_t log(L"Reset", true);
  log.PrintStr("before\n");
  log.Reset();
  log.PrintStr("after\n");
  const std::string previous = legacytest::ReadText(path + ".previous");
  const std::string now = legacytest::ReadText(path);
  EXPECT_NE(previous.find("before"), std::string::npos);
  EXPECT_EQ(previous.find("after"), std::string::npos);
  EXPECT_NE(now.find("New Run"), std::string::npos);
  EXPECT_NE(now.find("after"), std::string::npos);
  EXPECT_EQ(now.find("before"), std::string::npos);
}

// A print made while another is in progress is dropped, and the log goes on working.
class NestingLog : public win::DebugServer_t {
 public:
  using DebugServer_t::DebugServer_t;
  void PrintTime() override {
    if (nest) {
      nest = false;
      PrintStr("nested\n");
    }
    DebugServer_t::PrintTime();
  }
  bool nest = false;
};

TEST(LegacyDebugLogTest, NestedPrintIsDropped) {
  NestingLog log(L"Nested", true);
  log.nest = true;
  log.PrintStr("outer\n");
  log.PrintStr("later\n");
  const std::string text = legacytest::ReadText(dataFolder() + "Nested.log");
  EXPECT_EQ(text.find("nested"), std::string::npos);
  EXPECT_NE(text.find("outer"), std::string::npos);
  EXPECT_NE(text.find("later"), std::string::npos);
}

TEST(LegacyDebugLogTest, ShowDebugWrittenThroughTheRegistrySwitchesTheNextRunOn) {
  const std::string tree = legacytest::Root() + "/prefs.tree";
  const std::string log = dataFolder() + "Dodoze Ostrel.log";
  std::filesystem::remove(log);
  EXPECT_EQ(win::RunProcess({LEGACY_DEBUG_RUN, tree, "print", "first"}, true), 0);
  EXPECT_FALSE(std::filesystem::exists(log));  // off until ShowDebug is written
  EXPECT_EQ(win::RunProcess({LEGACY_DEBUG_RUN, tree, "set"}, true), 0);
  EXPECT_EQ(win::RunProcess({LEGACY_DEBUG_RUN, tree, "print", "second"}, true), 0);
  EXPECT_EQ(win::RunProcess({LEGACY_DEBUG_RUN, tree, "print", "third"}, true), 0);
  const std::string text = legacytest::ReadText(log);
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"([^\n]* \*{17} New Run \*{28}\nApplication Version: [^\n]*\n[^\n]*: second\n)"
                       R"([^\n]* \*{17} New Run \*{28}\nApplication Version: [^\n]*\n[^\n]*: third\n)")))
      << text;
}

}  // namespace
