// Folders on POSIX: wildcard search, sizes and size texts, folder creation and removal (never
// through a link), free space, and the file utilities.

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Exception.h"
#include "LegacyTestEnv.h"
#include "THR/THR_Progress.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Path.h"
#include "WIN/WIN_Resource.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using legacytest::Wide;

std::vector<std::wstring> found(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  for (win::FoundFile_t f(pattern); f.IsValid(); ++f) names.push_back(f.Name());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LegacyFolderTest, WildcardSearchIgnoresCase) {
  const std::string folder = legacytest::MakeFolder("search");
  for (const char* name : {"a.tcx", "B.TcX", "a.tcx.bak", "notes.txt", ".hidden.tcx"})
    legacytest::WriteText(folder + "/" + name, "x");
  std::filesystem::create_directory(folder + "/sub.TCX");
  EXPECT_EQ(found(Wide(folder + "/*.TCX")),
            (std::vector<std::wstring>{L".hidden.tcx", L"B.TcX", L"a.tcx", L"sub.TCX"}));
  EXPECT_EQ(found(Wide(folder + "/?.tcx")), (std::vector<std::wstring>{L"B.TcX", L"a.tcx"}));
  EXPECT_EQ(found(Wide(folder + "/NOTES.txt")), (std::vector<std::wstring>{L"notes.txt"}));
  EXPECT_TRUE(found(Wide(folder + "/missing/*")).empty());

  // A bare name looks in the current folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  EXPECT_EQ(found(L"notes.txt"), (std::vector<std::wstring>{L"notes.txt"}));
  std::filesystem::current_path(previous);

  win::FoundFile_t search(Wide(folder + "/sub.tcx"));
  ASSERT_TRUE(search.IsValid());
  EXPECT_TRUE(search.IsDirectory());
  ++search;
  EXPECT_FALSE(search.IsValid());
  EXPECT_THROW(++search, glo::Assert_t);
}

TEST(LegacyFolderTest, TestsAndRemovalNeverFollowLinks) {
  const std::string folder = legacytest::MakeFolder("links");
  legacytest::WriteText(folder + "/keep/file.txt", "precious");
  std::filesystem::create_directories(folder + "/tree");
  std::filesystem::create_directory_symlink(folder + "/keep", folder + "/tree/link");
  std::filesystem::create_symlink(folder + "/keep/file.txt", folder + "/filelink");

  EXPECT_FALSE(win::FileExists(Wide(folder + "/keep")));
  EXPECT_TRUE(win::DirectoryExists(Wide(folder + "/keep")));
  EXPECT_FALSE(win::RemoveFile(Wide(folder + "/keep")));
  EXPECT_TRUE(win::DirectoryExists(Wide(folder + "/keep")));

  EXPECT_TRUE(win::RemoveFile(Wide(folder + "/filelink")));
  EXPECT_TRUE(win::FileExists(Wide(folder + "/keep/file.txt")));

  win::RemoveFolderAndContents(Wide(folder + "/tree"), win::gcReadOnlyAttribute, nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder + "/tree"));
  EXPECT_EQ(legacytest::ReadText(folder + "/keep/file.txt"), "precious");

  std::filesystem::create_directory_symlink(folder + "/keep", folder + "/tree2");
  EXPECT_FALSE(win::RemoveFolderAndContents(Wide(folder + "/tree2")));  // a link, not a folder
  EXPECT_TRUE(win::FileExists(Wide(folder + "/keep/file.txt")));
}

TEST(LegacyFolderTest, EmptinessSizesAndDates) {
  const std::string folder = legacytest::MakeFolder("sizes");
  std::filesystem::create_directories(folder + "/a/b/c");
  EXPECT_TRUE(win::IsDirectoryEmpty(Wide(folder)));
  legacytest::WriteText(folder + "/a/b/.hidden", "12345");
  EXPECT_FALSE(win::IsDirectoryEmpty(Wide(folder)));
  legacytest::WriteText(folder + "/a/top", "123");
  EXPECT_EQ(win::DirectorySize(Wide(folder)), 8u);
  EXPECT_EQ(win::FileSize(Wide(folder + "/a/top")), 3u);
  EXPECT_TRUE(win::SetFileWriteTimeStamp(Wide(folder + "/a/top"), glo::Time_t(int64_t(1234567890))));
  EXPECT_EQ(win::FileModificationDate(Wide(folder + "/a/top")).Seconds(), 1234567890);
  EXPECT_EQ(win::FileModificationDate(Wide(folder + "/none")).Seconds(), 0);
  EXPECT_FALSE(win::SetFileCreationTimeStamp(Wide(folder + "/a/top"), glo::Time_t(int64_t(5))));
  EXPECT_FALSE(win::FileIsReadOnly(Wide(folder + "/a/top")));
}

TEST(LegacyFolderTest, SizeTexts) {
  win::SetResourceStringSource([](const std::wstring& table, const std::wstring& key) -> std::optional<std::wstring> {
    static const std::map<std::wstring, std::wstring> texts{
        {L"WIN/IDS_WIN_2", L"%1$@ K"}, {L"WIN/IDS_WIN_3", L"%1$@ M"}, {L"WIN/IDS_WIN_10", L"%1$@ G"}};
    const auto it = texts.find(table + L"/" + key);
    return it == texts.end() ? std::nullopt : std::optional<std::wstring>(it->second);
  });
  const struct {
    uint64_t bytes;
    std::wstring text;
  } cases[] = {
      {499, L"0 K"},         {1499, L"1 K"},        {999499, L"999 K"},     {999500, L"1.00 M"},
      {9999499, L"10.00 M"}, {10000000, L"10.0 M"}, {999999500, L"1.00 G"}, {12345678901, L"12.3 G"},
  };
  for (const auto& c : cases) EXPECT_EQ(win::FileSizeString(c.bytes), c.text) << c.bytes;
  win::SetResourceStringSource(nullptr);
  EXPECT_EQ(win::SizeStrForBytes(1536000), L"1.46 MB");
  EXPECT_EQ(win::SizeStrForBytes(512), L"0 KB");
  EXPECT_EQ(win::SizeStrForBytes(uint64_t(5) << 30), L"5.0 GB");
}

TEST(LegacyFolderTest, CreatingFoldersThrowsWithoutADialog) {
  const std::string folder = legacytest::MakeFolder("create");
  EXPECT_TRUE(win::CreateDirectoryEx(Wide(folder + "/x/y/z")));
  EXPECT_FALSE(win::CreateDirectoryEx(Wide(folder + "/x/y/z")));
  EXPECT_FALSE(win::CreateDirectory(Wide(folder + "/x")));
  EXPECT_THROW(win::CreateDirectory(Wide(folder + "/p/q")), win::FileError_t);
  legacytest::WriteText(folder + "/blocker", "");
  EXPECT_THROW(win::CreateDirectoryEx(Wide(folder + "/blocker/inside")), win::FileError_t);
  EXPECT_NE(glo::Blackbox().CurrentText().find("CreateDirectory Failed with error "), std::string::npos);

  win::EnsureValidPath(Wide(folder + "/a/b/c.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/a/b"));
  win::EnsureValidPath(Wide(folder + "/d/e/"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/d/e"));
  EXPECT_THROW(win::EnsureValidPath(Wide(folder + "/nobase/"), L"f/g.txt"), win::FileError_t);
}

TEST(LegacyFolderTest, FreeSpace) {
  const std::string folder = legacytest::MakeFolder("space");
  const std::wstring missing = Wide(folder + "/not-yet.bin");
  EXPECT_GT(win::GetDiskCapacity(missing), 0u);
  // Other programs write to the same disk: the figures are compared with room to spare.
  const uint64_t room = uint64_t(256) << 20;
  const int64_t used = int64_t(win::GetDiskCapacity(missing) - win::GetFreeDiskSpace(missing));
  EXPECT_LT(std::llabs(int64_t(win::GetUsedDiskSpace(missing)) - used), int64_t(room));
  EXPECT_THROW(win::GetFreeDiskSpacePath(Wide(folder + "/no/such/file")), fil::FileNotFound_t);
  const uint64_t free = win::GetFreeDiskSpacePath(Wide(folder));
  EXPECT_TRUE(win::SufficientSpaceOnVolume(1, missing));
  EXPECT_FALSE(win::SufficientSpaceOnVolume(free + (uint64_t(1) << 40), missing));
  // An existing file is replaced: its size counts as free (a sparse file takes no space itself).
  ASSERT_EQ(::truncate((folder + "/old.bin").c_str(), 0), -1);
  legacytest::WriteBytes(folder + "/old.bin", {});
  ASSERT_EQ(::truncate((folder + "/old.bin").c_str(), off_t(2 * room)), 0);
  const uint64_t ask = win::GetFreeDiskSpacePath(Wide(folder)) + room;
  EXPECT_TRUE(win::SufficientSpaceOnVolume(ask, Wide(folder + "/old.bin")));
  EXPECT_FALSE(win::SufficientSpaceOnVolume(ask, missing));
}

TEST(LegacyFolderTest, CopyBundleChecksTheWholeContents) {
  const std::string folder = legacytest::MakeFolder("bundle");
  legacytest::WriteText(folder + "/App/Contents/Info", "info");
  legacytest::WriteText(folder + "/target/App/stale", "old");
  win::CopyBundle(Wide(folder + "/App"), Wide(folder + "/target/App"));
  EXPECT_EQ(legacytest::ReadText(folder + "/target/App/Contents/Info"), "info");
  EXPECT_FALSE(std::filesystem::exists(folder + "/target/App/stale"));
  try {
    win::CopyBundle(Wide(folder + "/NoApp"), Wide(folder + "/target/App"));
    ADD_FAILURE();
  } catch (const glo::Exception_t& e) {
    EXPECT_STREQ(e.what(), "There was a problem opening the file to be transferred to the device.");
  }
}

TEST(LegacyFileUtilitiesTest, RemovingMovingFinding) {
  const std::string folder = legacytest::MakeFolder("utils");
  for (const char* name : {"a.txt", "b.TXT", "c.dat", "x.txt/inner"}) legacytest::WriteText(folder + "/" + name, "1");
  EXPECT_TRUE(win::RemoveFiles(Wide(folder), L"txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/b.TXT"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/x.txt/inner"));
  legacytest::WriteText(folder + "/d.txt", "1");
  EXPECT_TRUE(win::RemoveFiles(Wide(folder), L".txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/d.txt"));
  EXPECT_THROW(win::RemoveFiles(Wide(folder), L""), glo::Assert_t);

  EXPECT_TRUE(win::ReplaceFile(Wide(folder + "/c.dat"), Wide(folder + "/c.dat")));
  legacytest::WriteText(folder + "/new.dat", "new");
  EXPECT_TRUE(win::ReplaceFile(Wide(folder + "/new.dat"), Wide(folder + "/c.dat")));
  EXPECT_EQ(legacytest::ReadText(folder + "/c.dat"), "new");
  EXPECT_FALSE(win::MoveFile(Wide(folder + "/none"), Wide(folder + "/other")));
  legacytest::WriteText(folder + "/copy-src", "copy");
  legacytest::WriteText(folder + "/copy-dst", "was");
  EXPECT_TRUE(win::CopyFile(Wide(folder + "/copy-src"), Wide(folder + "/copy-dst")));
  EXPECT_EQ(legacytest::ReadText(folder + "/copy-dst"), "copy");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 4);

  EXPECT_EQ(win::RemoveInvalidFilenameCharacters(L"a:b?c"), L"abc");
  EXPECT_EQ(win::RemoveInvalidFilenameCharacters(L"a:b?c", L'_'), L"a_b_c");
  EXPECT_THROW(win::RemoveInvalidFilenameCharacters(L"a", L'*'), glo::Assert_t);
  const win::Version_t version = win::StringToVersion(L"2.60.1");
  EXPECT_EQ(version, win::Version_t(2, 60, 1, 0));
  EXPECT_EQ(win::Version_t("4.3.1.17 Beta"), win::Version_t(4, 3, 1, 17));
}

TEST(LegacyFileUtilitiesTest, RecursiveFindAndSpellingOnDisk) {
  const std::string folder = legacytest::MakeFolder("Find");
  for (const char* name : {"top.fit", "one/a.FIT", "one/two/deep.fit", "Backups.backupdb/hidden.fit", "one/b.txt"})
    legacytest::WriteText(folder + "/" + name, "1");
  auto names = win::RecursiveFindFile(Wide(folder + "/"), std::wstring(L".fit"), 2);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{Wide(folder + "/one/a.FIT"), Wide(folder + "/top.fit")}));
  EXPECT_EQ(win::RecursiveFindFile(Wide(folder + "/"), std::nullopt, 1).size(), 1u);

  std::string typed = folder + "/ONE/TWO/DEEP.FIT";
  EXPECT_EQ(win::GetFilenameOnDisk(Wide(typed)), Wide(folder + "/one/two/deep.fit"));
  EXPECT_THROW(win::GetFilenameOnDisk(Wide(folder + "/one/none")), fil::FileNotFound_t);
}

TEST(LegacyFileUtilitiesTest, ProgressCountsRemovedBytes) {
  const std::string folder = legacytest::MakeFolder("progress");
  legacytest::WriteBytes(folder + "/x/a", std::vector<uint8_t>(100));
  legacytest::WriteBytes(folder + "/x/y/b", std::vector<uint8_t>(50));
  thr::Progress_t progress(1000);
  win::RemoveFolderAndContents(Wide(folder + "/x"), 0, &progress);
  EXPECT_EQ(progress.Completed(), 150u);
  EXPECT_FALSE(std::filesystem::exists(folder + "/x"));
}

TEST(LegacyFileUtilitiesTest, Bitmaps) {
  const std::string folder = legacytest::MakeFolder("bmp");
  auto bitmap = [](uint16_t type, uint32_t size, uint32_t offset, size_t real) {
    std::vector<uint8_t> b(real, 0x33);
    b[0] = uint8_t(type);
    b[1] = uint8_t(type >> 8);
    for (int i = 0; i < 4; ++i) b[2 + i] = uint8_t(size >> (8 * i));
    for (int i = 0; i < 4; ++i) b[10 + i] = uint8_t(offset >> (8 * i));
    return b;
  };
  legacytest::WriteBytes(folder + "/good.bmp", bitmap(0x4D42, 60, 54, 60));
  std::vector<uint8_t> header, pixels;
  win::OpenBitmap(Wide(folder + "/good.bmp"), header, pixels);
  EXPECT_EQ(header.size(), 40u);
  EXPECT_EQ(pixels.size(), 6u);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"not BM", bitmap(0x4D43, 60, 54, 60)},
      {"short", {0x42, 0x4D, 1}},
      {"offset below 14", bitmap(0x4D42, 60, 10, 60)},
      {"size beyond the file", bitmap(0x4D42, 0xFFFFFFF0u, 54, 60)},
      {"offset beyond the file", bitmap(0x4D42, 0xFFFFFFF0u, 0xFFFFFF00u, 60)},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    legacytest::WriteBytes(folder + "/bad.bmp", b.bytes);
    EXPECT_THROW(win::OpenBitmap(Wide(folder + "/bad.bmp"), header, pixels), glo::FileError_t);
  }
}

TEST(LegacyTempFileTest, TemporaryFilesLiveInAPrivateFolderUnderRandomNames) {
  const std::wstring folder = win::TempPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'/');
  struct stat st {};
  ASSERT_EQ(::lstat(legacytest::Narrow(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  std::wstring first;
  {
    const win::SmartTempFile_t a(L"tempXslt"), b(L"tempXslt");
    first = a.Path();
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_EQ(a.Path().rfind(folder + L"tempXslt", 0), 0u);
    EXPECT_TRUE(win::FileExists(a.Path()));
  }
  EXPECT_FALSE(win::FileExists(first));
}

}  // namespace
