// The container: creating, adding in place or through a new layout, saving, merging, deleting,
// extracting, reading through the block cache, and the sum that every saved image keeps.

#include "map-image-library/IMG_FileBuffer.h"
#include "map-image-library/IMG_PelwickDiskImage.h"
#include "map-image-library/tests/ImageTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace imgtest;

namespace {

struct SourceFile {
  std::string name;
  std::size_t size;
  std::uint32_t seed;
};

class ContainerTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return folder.file(name); }

  // Writes the files and returns their paths.
  std::vector<std::string> writeFiles(const std::vector<SourceFile>& files) {
    std::vector<std::string> paths;
    for (const SourceFile& f : files) {
      std::filesystem::create_directories(std::filesystem::path(file(f.name)).parent_path());
      contents[IMG_FileDescriptor::constructFileName(f.name.c_str())] = writePattern(file(f.name), f.size, f.seed);
      paths.push_back(file(f.name));
    }
    return paths;
  }

  std::string createImage(const std::string& name = "map.img") {
    const std::string path = file(name);
    IMG_PelwickDiskImage image;
    image.create(path.c_str(), true);
    image.setUserCreated(false);
    image.setDemo(false);
    image.commit(false, nullptr);
    return path;
  }

  // The image holds exactly `names`, each byte-identical to what was written, and the bytes of an
  // unscrambled image add up to 0 modulo 256 (a scrambled image sums its data as scrambled).
  void expectImage(const std::string& path, std::vector<std::string> names, bool sumsToZero = true) {
    IMG_PelwickDiskImage image(path.c_str());
    std::vector<std::string> listed;
    image.getDirectory(listed);
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed, names);
    for (const std::string& name : names) {
      const std::string out = file("extracted");
      image.extractFile(name.c_str(), out.c_str());
      EXPECT_EQ(readBytes(out), contents[name]) << name;
    }
    if (sumsToZero && !image.isEncrypted()) {
      EXPECT_EQ(byteSumMod256(readBytes(path)), 0) << path;
    }
  }

  static ino_t inode(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
  }

  TempFolder folder;
  std::map<std::string, Bytes> contents;
};

TEST_F(ContainerTest, CreateWritesAnImageWithOnlyTheHeaderFile) {
  const std::string path = createImage();
  EXPECT_EQ(readBytes(path).size(), 16u * 2048);
  IMG_PelwickDiskImage image(path.c_str());
  EXPECT_FALSE(image.isUserCreated());
  EXPECT_FALSE(image.isDemo());
  EXPECT_TRUE(image.isSizeMinimized());
  EXPECT_EQ(image.getMaxImageSize(), 4u);
  EXPECT_DOUBLE_EQ(image.getLibraryVersion(), 3.1);
  EXPECT_NE(image.getImageID(), 0u);
  std::vector<IMG_ExtendedFileInfoType> entries;
  EXPECT_EQ(image.getExtendedDirectory(entries, true), 1u);
  EXPECT_TRUE(entries[0].m_isDirectory);
  EXPECT_TRUE(entries[0].m_isReadOnly);
  EXPECT_EQ(entries[0].m_fileSize, 16u * 2048);
  EXPECT_EQ(entries[0].m_blockList.size(), 16u);
  expectImage(path, {});

  // A full-size image fills its unused blocks.
  IMG_PelwickDiskImage full;
  full.create(file("full.img").c_str(), false);
  full.commit(false, nullptr);
  EXPECT_EQ(readBytes(file("full.img")).size(), 2048u * 2048);
  EXPECT_FALSE(full.isSizeMinimized());
}

TEST_F(ContainerTest, FilesThatFitAreSavedInPlace) {
  const std::string path = createImage();
  const auto first = writeFiles({{"a/first.trk", 3000, 1}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(first);
    EXPECT_FALSE(image.needsRelayout());
    image.commit(false, nullptr);
  }
  const ino_t before = inode(path);
  const auto second = writeFiles({{"b/second.lbl", 5000, 2}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(second);
    EXPECT_FALSE(image.needsRelayout());
    image.commit(false, nullptr);
  }
  EXPECT_EQ(inode(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  IMG_PelwickDiskImage image(path.c_str());
  std::vector<IMG_ExtendedFileInfoType> entries;
  image.getExtendedDirectory(entries, true);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].m_blockList, (std::vector<std::uint32_t>{16, 17}));
  EXPECT_EQ(entries[2].m_blockList, (std::vector<std::uint32_t>{18, 19, 20}));
  expectImage(path, {"FIRST   .TRK", "SECOND  .LBL"});
}

TEST_F(ContainerTest, FilesThatDoNotFitLayTheImageOutAnew) {
  const std::string path = createImage();
  const auto small = writeFiles({{"small.trk", 3000, 1}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(small);
    image.commit(false, nullptr);
  }
  const ino_t before = inode(path);
  const auto big = writeFiles({{"big.img", 5 << 20, 2}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(big);
    EXPECT_TRUE(image.needsRelayout());
    image.commit(false, nullptr);
    EXPECT_EQ(image.getMaxImageSize(), 5u);
  }
  EXPECT_NE(inode(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  expectImage(path, {"SMALL   .TRK", "BIG     .IMG"});
}

TEST_F(ContainerTest, ANameInAnotherCaseReplacesTheSubFileThroughANewLayout) {
  const std::string path = createImage();
  const auto first = writeFiles({{"one/tile.img", 3000, 1}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(first);
    image.commit(false, nullptr);
  }
  const auto replacement = writeFiles({{"two/TILE.IMG", 4500, 2}});
  IMG_PelwickDiskImage image(path.c_str());
  image.addFileList(replacement);
  EXPECT_TRUE(image.needsRelayout());
  image.commit(false, nullptr);
  expectImage(path, {"TILE    .IMG"});
}

TEST_F(ContainerTest, ADuplicateNameFailsTheSaveAndLeavesTheImage) {
  const std::string path = createImage();
  const auto first = writeFiles({{"keep.trk", 3000, 1}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(first);
    image.commit(false, nullptr);
  }
  const Bytes header = [&] {
    Bytes bytes = readBytes(path);
    bytes.resize(16 * 2048);
    return bytes;
  }();
  const auto twins = writeFiles({{"a/twin.img", 100, 2}, {"b/twin.img", 200, 3}});
  {
    // In place: the header and directory stay as they were.
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(twins);
    EXPECT_FALSE(image.needsRelayout());
    EXPECT_EQ(codeOf([&] { image.commit(false, nullptr); }), IMG_ERR_DUPLICATE_FILE);
  }
  Bytes after = readBytes(path);
  after.resize(16 * 2048);
  EXPECT_EQ(after, header);
  {
    // Through a new layout: the image is untouched and the temporary file stays.
    const auto big = writeFiles({{"big.img", 5 << 20, 4}});
    std::vector<std::string> list = twins;
    list.push_back(big[0]);
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(list);
    EXPECT_TRUE(image.needsRelayout());
    EXPECT_EQ(codeOf([&] { image.commit(false, nullptr); }), IMG_ERR_DUPLICATE_FILE);
  }
  EXPECT_TRUE(std::filesystem::exists(path + ".tmp"));
  // The failed in-place save wrote the first twin's data into unused blocks.
  expectImage(path, {"KEEP    .TRK"}, false);
}

TEST_F(ContainerTest, MergingKeepsTheSubFileOfTheImageGivenLast) {
  const std::string a = createImage("a.img"), b = createImage("b.img"), merged = createImage("merged.img");
  const auto aFiles = writeFiles({{"x/common.img", 3000, 1}, {"only_a.img", 100, 2}});
  {
    IMG_PelwickDiskImage image(a.c_str());
    image.addFileList(aFiles);
    image.commit(false, nullptr);
  }
  const auto bFiles = writeFiles({{"y/common.img", 5000, 3}, {"only_b.img", 200, 4}});
  {
    IMG_PelwickDiskImage image(b.c_str());
    image.addFileList(bFiles);
    image.commit(true, nullptr);  // merging reads a scrambled image too
  }
  {
    IMG_PelwickDiskImage image(merged.c_str());
    image.addImageFileList({a, b});
    EXPECT_FALSE(image.needsRelayout());
    EXPECT_EQ(image.getFile("common.img", true), nullptr);  // not saved yet
    image.commit(false, nullptr);
  }
  expectImage(merged, {"COMMON  .IMG", "ONLY_A  .IMG", "ONLY_B  .IMG"});

  // A merged sub-file named like one already there replaces it through a new layout.
  const auto later = writeFiles({{"z/only_a.img", 999, 5}});
  const std::string c = createImage("c.img");
  {
    IMG_PelwickDiskImage image(c.c_str());
    image.addFileList(later);
    image.commit(false, nullptr);
  }
  IMG_PelwickDiskImage image(merged.c_str());
  image.addImageFile(c.c_str());
  EXPECT_TRUE(image.needsRelayout());
  image.commit(false, nullptr);
  expectImage(merged, {"COMMON  .IMG", "ONLY_A  .IMG", "ONLY_B  .IMG"});
  EXPECT_EQ(codeOf([&] { image.addImageFile(file("nothing.img").c_str()); }), IMG_ERR_OPEN_FILE);
  const auto notAnImage = writeFiles({{"plain.txt", 600, 6}});
  EXPECT_EQ(codeOf([&] { image.addImageFile(notAnImage[0].c_str()); }), IMG_ERR_INVALID_HEADER);
  EXPECT_FALSE(image.needsRelayout());
}

TEST_F(ContainerTest, MergedImagesWhosePathsDifferOnlyInCaseAreReadEachFromItsOwnFile) {
  // Each image's blocks lie at the same numbers; the save must open the second image, not read
  // its block list from the first.
  const std::string upper = createImage("Tiles.img"), lower = createImage("tiles.img");
  const auto upperFiles = writeFiles({{"north.img", 3000, 1}});
  const auto lowerFiles = writeFiles({{"south.img", 3000, 2}});
  for (const auto& [image, files] : {std::pair{upper, upperFiles}, std::pair{lower, lowerFiles}}) {
    IMG_PelwickDiskImage container(image.c_str());
    container.addFileList(files);
    container.commit(false, nullptr);
  }
  const std::string merged = createImage("merged.img");
  {
    IMG_PelwickDiskImage image(merged.c_str());
    image.addImageFileList({upper, lower});
    image.commit(false, nullptr);
  }
  expectImage(merged, {"NORTH   .IMG", "SOUTH   .IMG"});
}

TEST_F(ContainerTest, DeletingStartsANewLayoutOnlyWhenANameMatched) {
  const std::string path = createImage();
  const auto files = writeFiles({{"a.img", 3000, 1}, {"b.img", 3000, 2}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(files);
    image.commit(false, nullptr);
  }
  IMG_PelwickDiskImage image(path.c_str());
  image.deleteFileList({"nothing.img", "zzz"});
  EXPECT_FALSE(image.needsRelayout());
  image.deleteFile(files[0].c_str());  // a disk path finds the sub-file of its 8.3 name
  EXPECT_TRUE(image.needsRelayout());
  image.commit(false, nullptr);
  expectImage(path, {"B       .IMG"});
  EXPECT_EQ(codeOf([&] { image.deleteFile(nullptr); }), IMG_ERR_NULL_POINTER);
}

TEST_F(ContainerTest, ScrambledImagesRoundTrip) {
  const std::string path = createImage();
  const auto files = writeFiles({{"secret.img", 7000, 1}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(files);
    image.commit(true, nullptr);
  }
  const Bytes raw = readBytes(path);
  EXPECT_NE(std::string(raw.begin() + 0x10, raw.begin() + 0x16), "DSKIMG");
  {
    IMG_PelwickDiskImage image(path.c_str());
    EXPECT_TRUE(image.isEncrypted());
  }
  expectImage(path, {"SECRET  .IMG"});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.commit(false, nullptr);
    EXPECT_FALSE(image.isEncrypted());
  }
  expectImage(path, {"SECRET  .IMG"});
}

TEST_F(ContainerTest, TheMpsIndexNamesTheFirstMpsRecord) {
  const std::string path = createImage();
  const auto files = writeFiles({{"a.img", 600 * 2048, 1}, {"products.mps", 100, 2}});
  IMG_PelwickDiskImage image(path.c_str());
  EXPECT_EQ(image.getMpsDirIndex(), 0u);
  image.addFileList(files);
  image.commit(false, nullptr);
  // The header file's record, the three records of a.img, then the MPS file: sector 8 + 4.
  EXPECT_EQ(image.getMpsDirIndex(), 12u);
  EXPECT_TRUE(image.hasFileType(".mps"));
  EXPECT_TRUE(image.hasFileType("MPS"));
  EXPECT_FALSE(image.hasFileType("tre"));
}

TEST_F(ContainerTest, SubFilesHandedOutWholeOrReadOnDemand) {
  const std::string path = createImage();
  const auto files = writeFiles({{"data.bin", 3000, 7}});
  IMG_PelwickDiskImage image(path.c_str());
  image.addFileList(files);
  EXPECT_EQ(image.getFile("DATA.BIN", true), nullptr);  // added from disk, not saved yet
  image.setFileReadOnly("data.bin", true);
  image.commit(false, nullptr);
  const Bytes& data = contents["DATA    .BIN"];

  const auto whole = image.getFile("data.bin", true);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(Bytes(whole->getFileBytes(), whole->getFileBytes() + whole->getFileSize()), data);
  EXPECT_TRUE(whole->isReadOnly());
  EXPECT_STREQ(whole->getFileName(), "DATA    .BIN");

  const auto lazy = image.getFile("data.bin", false);
  ASSERT_NE(lazy, nullptr);
  EXPECT_EQ(lazy->getFileBytes(), nullptr);
  EXPECT_TRUE(lazy->isReadOnly());
  Bytes piece(2100);
  lazy->read(piece.data(), 900, 2100);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + 900));
  // Past the file's end, whole blocks are read as they lie in the image.
  Bytes tail(2048);
  lazy->read(tail.data(), 2048, 2048);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 952, data.begin() + 2048));
  EXPECT_EQ(codeOf([&] { lazy->read(tail.data(), 4096, 10); }), IMG_ERR_READ_PAST_END);
  EXPECT_EQ(image.getFile("missing.bin", true), nullptr);

  IMG_ImageFile memory(1000, std::make_unique<std::uint8_t[]>(1000), "name", false);
  Bytes out(1000, 0xAA);
  memory.read(out.data(), 600, 1000);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 400);
  memory.read(out.data(), 1000, 1000);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 400);
  EXPECT_STREQ(memory.getFileName(), "NAME");
}

TEST_F(ContainerTest, AnImageCutAfterItsDirectoryReadsNothingAsZerosAndTakesNoFile) {
  const std::string path = createImage();
  const auto files = writeFiles({{"data.bin", 3000, 7}, {"more.lbl", 500, 8}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(files);
    image.commit(false, nullptr);
  }
  // The directory ends with the 16 header blocks; the data that followed is gone.
  Bytes cut = readBytes(path);
  ASSERT_GT(cut.size(), 16u * 2048);
  cut.resize(16 * 2048);
  writeBytes(path, cut);

  IMG_PelwickDiskImage image(path.c_str());
  std::vector<std::string> listed;
  EXPECT_EQ(image.getDirectory(listed), 2u);  // the directory itself is still there
  const std::string out = file("out.bin");
  EXPECT_EQ(codeOf([&] { image.extractFile("data.bin", out.c_str()); }), IMG_ERR_READ_PAST_END);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(codeOf([&] { image.getFile("data.bin", true); }), IMG_ERR_READ_PAST_END);
  const auto lazy = image.getFile("data.bin", false);
  ASSERT_NE(lazy, nullptr);
  Bytes piece(100);
  EXPECT_EQ(codeOf([&] { lazy->read(piece.data(), 0, 100); }), IMG_ERR_READ_PAST_END);

  // Neither a file that fits in place nor one that needs a new layout goes into it.
  for (const auto& added : {writeFiles({{"small.trk", 100, 9}}), writeFiles({{"big.img", 3'000'000, 10}})}) {
    IMG_PelwickDiskImage target(path.c_str());
    target.addFileList(added);
    EXPECT_EQ(codeOf([&] { target.commit(false, nullptr); }), IMG_ERR_READ_PAST_END);
    EXPECT_EQ(readBytes(path), cut);
  }
}

TEST_F(ContainerTest, RenamingChangesEverySubFileOfOneBaseName) {
  const std::string path = createImage();
  const auto files = writeFiles({{"tile.img", 100, 1}, {"tile.lbl", 100, 2}, {"other.img", 100, 3}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(files);
    image.commit(false, nullptr);
    image.renameFiles("TiLe", "NEWTILE");
    EXPECT_FALSE(image.needsRelayout());
    image.commit(false, nullptr);
  }
  contents["NEWTILE .IMG"] = contents["TILE    .IMG"];
  contents["NEWTILE .LBL"] = contents["TILE    .LBL"];
  expectImage(path, {"NEWTILE .IMG", "NEWTILE .LBL", "OTHER   .IMG"});
  IMG_PelwickDiskImage image(path.c_str());
  std::vector<std::string> names{"kept"};
  EXPECT_EQ(image.getDirectory(names), 4u);
  EXPECT_EQ(image.getDirectory(names), 7u);
}

TEST_F(ContainerTest, AnImageWhoseChecksumMustBeRebuiltIsLaidOutAnew) {
  const std::string path = createImage();
  const auto files = writeFiles({{"a.img", 3000, 1}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(files);
    image.commit(false, nullptr);
  }
  Bytes bytes = readBytes(path);
  putLE(bytes, 0x24, 0, 4);  // no stored checksum
  writeBytes(path, bytes);
  const ino_t before = inode(path);
  {
    IMG_PelwickDiskImage image(path.c_str());
    EXPECT_TRUE(image.descriptor().needsCheckSum());
    image.commit(false, nullptr);
  }
  EXPECT_NE(inode(path), before);
  expectImage(path, {"A       .IMG"});
}

TEST_F(ContainerTest, HeaderPropertiesAndDates) {
  const std::string path = createImage();
  IMG_PelwickDiskImage image(path.c_str());
  image.setVolumeLabel("Lakes");
  image.setPartNumber("006-d0001-00");
  image.setVersionNumber(2.5f);
  image.setExpDate(1, 2, 2030);
  image.setCreationDate(2016, 6, 15, 12, 30, 45);
  image.commit(false, nullptr);
  IMG_PelwickDiskImage reopened(path.c_str());
  EXPECT_EQ(reopened.getVolumeLabel(), "Lakes");
  EXPECT_EQ(reopened.getPartNumber(), "006-D0001-00");
  EXPECT_FLOAT_EQ(reopened.getVersionNumber(), 2.5f);
  std::uint16_t y, mo, d, h, mi, s;
  reopened.getCreationDate(y, mo, d, h, mi, s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2016, 6, 15, 12, 30, 45}));
  std::uint16_t em = 0, ed = 0, ey = 0;
  reopened.getExpDate(&em, &ed, &ey);
  EXPECT_EQ(std::vector<int>({em, ed, ey}), std::vector<int>({1, 2, 2030}));
  EXPECT_EQ(codeOf([&] { reopened.getExpDate(&em, nullptr, &ey); }), IMG_ERR_NULL_POINTER);
  std::uint32_t total = 0, used = 0, free = 0;
  reopened.getVolumeStats(total, used, free);
  EXPECT_EQ(total, 2048u * 2048);
  EXPECT_EQ(used, 16u * 2048);
  EXPECT_EQ(total - used, free);
  expectImage(path, {});

  Bytes bytes = readBytes(path);
  putLE(bytes, 0x39, 0, 2);
  writeBytes(path, bytes);
  IMG_PelwickDiskImage yearless(path.c_str());
  yearless.getCreationDate(y, mo, d, h, mi, s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({1990, 1, 1, 0, 0, 0}));
}

TEST_F(ContainerTest, AnEmptyImageInALargerTemplateTakesFilesInPlace) {
  const std::string path = createImage();
  {
    IMG_PelwickDiskImage image(path.c_str());
    // 2048 blocks of 2 MiB would make exactly 4 GiB.
    EXPECT_EQ(codeOf([&] { image.setMaxImageSize(14); }), IMG_ERR_INVALID_IMAGE_SIZE);
    EXPECT_EQ(codeOf([&] { image.setMaxImageSize(20); }), IMG_ERR_INVALID_IMAGE_SIZE);
    image.setMaxImageSize(7);
    image.commit(false, nullptr);
    EXPECT_EQ(image.getMaxImageSize(), 7u);
    EXPECT_EQ(image.getBlockSize(), 16384u);
  }
  const ino_t before = inode(path);
  const auto files = writeFiles({{"a.img", 5 << 20, 1}});
  {
    IMG_PelwickDiskImage image(path.c_str());
    image.addFileList(files);
    EXPECT_FALSE(image.needsRelayout());
    image.commit(false, nullptr);
  }
  EXPECT_EQ(inode(path), before);
  expectImage(path, {"A       .IMG"});
}

TEST(FileCache, KeepsAtMostAThousandBlocksTrimmingTheOldestTwenty) {
  IMG_PelwickDiskImage::FileCache cache;
  for (std::uint32_t block = 0; block < 1001; ++block) {
    auto buffer = std::make_shared<IMG_FileBuffer>(4);
    buffer->getBuffer()[0] = std::uint8_t(block);
    cache.addBlock(block, buffer);
  }
  EXPECT_EQ(cache.size(), 981u);
  for (std::uint32_t block = 0; block < 20; ++block) EXPECT_FALSE(cache.contains(block));
  EXPECT_TRUE(cache.contains(20));
  std::uint8_t byte = 0;
  EXPECT_TRUE(cache.read(1000, 0, &byte, 1));
  EXPECT_EQ(byte, std::uint8_t(1000));
  EXPECT_FALSE(cache.read(3, 0, &byte, 1));
  EXPECT_EQ(codeOf([&] { cache.read(1000, 2, &byte, 3); }), IMG_ERR_READ_PAST_END);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
