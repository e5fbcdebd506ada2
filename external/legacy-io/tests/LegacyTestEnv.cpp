#include "LegacyTestEnv.h"

#include "GLO/GLO_String.h"
#include "WIN/WIN_Misc.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace legacytest {

namespace {

std::string gRoot;

class PrivateFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/legacy-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    gRoot = pattern;
    for (const char* sub : {"home", "tmp", "run", "data", "cache", "config"})
      std::filesystem::create_directory(gRoot + "/" + sub);
    std::filesystem::permissions(gRoot + "/run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (gRoot + "/home").c_str(), 1);
    ::setenv("TMPDIR", (gRoot + "/tmp").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (gRoot + "/run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (gRoot + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (gRoot + "/cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (gRoot + "/config").c_str(), 1);
  }
  void TearDown() override {
    // Nothing the legacy layer made may be left in the temporary folder.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(gRoot + "/tmp")) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << "left in TMPDIR: " << (left.empty() ? "" : left.front());
    std::vector<std::string> leftPrivate;
    if (std::filesystem::exists(gRoot + "/run/legacy-tmp"))
      for (const auto& entry : std::filesystem::directory_iterator(gRoot + "/run/legacy-tmp"))
        leftPrivate.push_back(entry.path().string());
    EXPECT_TRUE(leftPrivate.empty()) << "left in the private temporary folder: "
                                     << (leftPrivate.empty() ? "" : leftPrivate.front());
    std::error_code error;
    std::filesystem::remove_all(gRoot, error);
  }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

}  // namespace

const std::string& Root() { return gRoot; }

std::string MakeFolder(const std::string& name) {
  const std::string path = gRoot + "/" + name;
  std::filesystem::create_directories(path);
  return path;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::wstring Wide(const std::string& utf8) { return glo::wstring(utf8, win::gcUtf8Encoding); }
std::string Narrow(const std::wstring& wide) { return glo::string(wide, win::gcUtf8Encoding); }

std::string XmlFixtures() { return std::string(LEGACY_IO_SOURCE_DIR) + "/tests/fixtures/xml/"; }

XmlFixtureResources::XmlFixtureResources() : mSavedFolder(win::ApplicationInfo().resourcesFolder) {
  win::ApplicationInfo_t info = win::ApplicationInfo();
  info.resourcesFolder = XmlFixtures();
  win::SetApplicationInfo(info);
}

XmlFixtureResources::~XmlFixtureResources() {
  win::ApplicationInfo_t info = win::ApplicationInfo();
  info.resourcesFolder = mSavedFolder;
  win::SetApplicationInfo(info);
}

}  // namespace legacytest
