// The boot record's fields, its fifteen templates, the descriptor's choice of block parameters
// and the loading of crafted images.

#include "map-image-library/IMG_BootRecord.h"
#include "map-image-library/IMG_FileBuffer.h"
#include "map-image-library/IMG_FileIO.h"
#include "map-image-library/IMG_ImageDescriptor.h"
#include "map-image-library/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

Bytes recordBytes(const IMG_BootRecord& record) { return Bytes(record.bytes().begin(), record.bytes().end()); }

TEST(BootRecord, EveryTemplateHoldsItsGeometryAndOnlyItsFixedBytes) {
  struct Row {
    int index;
    std::uint16_t spt, heads, cylinders;
    std::uint8_t e2;
    std::uint16_t blocks;
    std::uint8_t p5, p6, p7;
  };
  const Row rows[] = {
      {0, 4, 16, 32, 2, 512, 0x0F, 0x04, 0x1F},        {1, 8, 16, 24, 2, 768, 0x0F, 0x08, 0x17},
      {2, 8, 16, 32, 2, 1024, 0x0F, 0x08, 0x1F},       {3, 16, 16, 24, 2, 1536, 0x0F, 0x10, 0x17},
      {4, 16, 16, 32, 2, 2048, 0x0F, 0x10, 0x1F},      {5, 16, 16, 64, 3, 2048, 0x0F, 0x10, 0x3F},
      {6, 16, 16, 128, 4, 2048, 0x0F, 0x10, 0x7F},     {7, 16, 16, 256, 5, 2048, 0x0F, 0x10, 0xFF},
      {8, 16, 16, 512, 6, 2048, 0x0F, 0x50, 0xFF},     {9, 16, 16, 1024, 7, 2048, 0x0F, 0xD0, 0xFF},
      {10, 32, 16, 1024, 8, 2048, 0x0F, 0xE0, 0xFF},   {11, 32, 32, 1024, 9, 2048, 0x1F, 0xE0, 0xFF},
      {12, 32, 64, 1024, 10, 2048, 0x3F, 0xE0, 0xFF},  {13, 32, 128, 1024, 11, 2048, 0x7F, 0xE0, 0xFF},
      {14, 32, 256, 1024, 12, 2048, 0xFF, 0xE0, 0xFF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    const Bytes b = recordBytes(IMG_BootRecord(row.index));
    Bytes expected(512, 0);
    const std::string fixed = "DSKIMG";
    std::copy(fixed.begin(), fixed.end(), expected.begin() + 0x10);
    expected[0x17] = 2;
    putLE(expected, 0x18, row.spt, 2);
    putLE(expected, 0x1A, row.heads, 2);
    putLE(expected, 0x1C, row.cylinders, 2);
    expected[0x40] = 8;
    const std::string maker = "DODOZE";
    std::copy(maker.begin(), maker.end(), expected.begin() + 0x41);
    std::fill(expected.begin() + 0x49, expected.begin() + 0x5D, ' ');
    putLE(expected, 0x5D, row.heads, 2);
    putLE(expected, 0x5F, row.spt, 2);
    expected[0x61] = 9;
    expected[0x62] = row.e2;
    putLE(expected, 0x63, row.blocks, 2);
    std::fill(expected.begin() + 0x65, expected.begin() + 0x83, ' ');
    putLE(expected, 0x83, 0xDEAD, 2);
    expected[0x85] = 3;
    expected[0x86] = 10;
    expected[0x1C0] = 1;
    expected[0x1C3] = row.p5;
    expected[0x1C4] = row.p6;
    expected[0x1C5] = row.p7;
    putLE(expected, 0x1CA, IMG_kSizeTemplates[std::size_t(row.index)].sectors, 4);
    expected[0x1FE] = 0x55;
    expected[0x1FF] = 0xAA;
    EXPECT_EQ(b, expected);
  }
  EXPECT_EQ(codeOf([] { IMG_BootRecord(15); }), IMG_ERR_INVALID_IMAGE_SIZE);
  EXPECT_EQ(codeOf([] { IMG_BootRecord(-1); }), IMG_ERR_INVALID_IMAGE_SIZE);
}

TEST(BootRecord, PartNumberPacksTwelveCharactersInSixBits) {
  IMG_BootRecord record;
  record.setPartNumber("ABCDEFGHIJKL");
  const Bytes b = recordBytes(record);
  EXPECT_EQ(Bytes(b.begin() + 0x30, b.begin() + 0x39), (Bytes{0xEC, 0xAA, 0xA6, 0xE8, 0x69, 0x96, 0xE4, 0x28, 0x86}));
  EXPECT_EQ(record.getPartNumber(), "ABCDEFGHIJKL");

  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"ab", "AB"}, {"006-D1234-0012", "006-D1234-00"}, {"  x y ", "X Y"}, {"", ""}};
  for (const auto& c : cases) {
    record.setPartNumber(c.in);
    EXPECT_EQ(record.getPartNumber(), c.out) << c.in;
  }
  // A character six bits cannot hold is refused and the field keeps its value.
  record.setPartNumber("KEEP");
  for (const char* bad : {"abc{", "a~", "caf\xC3\xA9", "x\x01"}) {
    EXPECT_EQ(codeOf([&] { record.setPartNumber(bad); }), IMG_ERR_ASSERTION) << bad;
    EXPECT_EQ(record.getPartNumber(), "KEEP");
  }
}

TEST(BootRecord, VolumeLabelFillsBothAreasWithSpaces) {
  IMG_BootRecord record;
  const std::string label25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  record.setVolumeLabel(label25.c_str());
  Bytes b = recordBytes(record);
  EXPECT_EQ(std::string(b.begin() + 0x49, b.begin() + 0x5D), label25.substr(0, 20));
  EXPECT_EQ(std::string(b.begin() + 0x65, b.begin() + 0x83), "UVWXY" + std::string(25, ' '));
  EXPECT_EQ(record.getVolumeLabel(), label25);

  const std::string label60(60, 'z');
  record.setVolumeLabel(label60.c_str());
  EXPECT_EQ(record.getVolumeLabel(), std::string(50, 'z'));
  record.setVolumeLabel("   Lake Map");
  EXPECT_EQ(record.getVolumeLabel(), "Lake Map");
  record.setVolumeLabel(nullptr);
  b = recordBytes(record);
  EXPECT_EQ(std::string(b.begin() + 0x49, b.begin() + 0x5D), std::string(20, ' '));
  EXPECT_EQ(record.getVolumeLabel(), "");
}

TEST(BootRecord, PackedDatesVersionsAndImageId) {
  IMG_BootRecord record;
  record.setPublicationDate(12, 31, 2127);
  EXPECT_EQ(getLE(recordBytes(record), 0x20, 2), 0xCFFFu);
  std::uint16_t m = 0, d = 0, y = 0;
  record.getPublicationDate(m, d, y);
  EXPECT_EQ(std::vector<int>({m, d, y}), std::vector<int>({12, 31, 2127}));
  record.setExpirationDate(0, 0, 0);
  EXPECT_EQ(getLE(recordBytes(record), 0x22, 2), 0u);
  record.getExpirationDate(m, d, y);
  EXPECT_EQ(std::vector<int>({m, d, y}), std::vector<int>({0, 0, 2000}));
  // Dates the packed form cannot hold are refused, not folded into other fields.
  for (const auto& [month, day, year] : {std::tuple{1, 1, 1999}, {1, 1, 2128}, {13, 1, 2020}, {1, 32, 2020}}) {
    EXPECT_EQ(codeOf([&] { record.setPublicationDate(std::uint16_t(month), std::uint16_t(day), std::uint16_t(year)); }),
              IMG_ERR_ASSERTION);
  }
  EXPECT_EQ(getLE(recordBytes(record), 0x20, 2), 0xCFFFu);

  record.setVersionNumber(3.1f);
  EXPECT_EQ(recordBytes(record)[0x08], 3);
  EXPECT_EQ(recordBytes(record)[0x09], 10);
  record.setVersionNumber(2.999f);
  EXPECT_EQ(recordBytes(record)[0x08], 2);
  EXPECT_EQ(recordBytes(record)[0x09], 100);
  EXPECT_FLOAT_EQ(record.getVersionNumber(), 3.0f);
  for (const float bad : {-0.5f, 256.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(codeOf([&] { record.setVersionNumber(bad); }), IMG_ERR_ASSERTION) << bad;

  EXPECT_EQ(record.getImageID(), 0u);
  record.setCreationDate(2016, 6, 15, 12, 30, 45);
  EXPECT_EQ(record.getImageID(), 850307445u);
  const Bytes b = recordBytes(record);
  EXPECT_EQ(b[0x0A], 6);
  EXPECT_EQ(b[0x0B], 116);
  EXPECT_EQ(getLE(b, 0x39, 2), 2016u);
}

TEST(BootRecord, ChecksumFieldsMakeTheBytesAddUpToZero) {
  IMG_BootRecord record;
  record.setCheckSum(0x1234);
  const Bytes b = recordBytes(record);
  EXPECT_EQ(Bytes(b.begin() + 0x24, b.begin() + 0x28), (Bytes{0x34, 0x12, 0x00, 0x00}));
  EXPECT_EQ(b[0x0F], 0x86);

  record.setCheckSum(record.calculateCheckSum());
  EXPECT_EQ(byteSumMod256(recordBytes(record)), 0);
  EXPECT_FALSE(record.getRequireNewChecksum());
  record.setCheckSum(0);
  EXPECT_TRUE(record.getRequireNewChecksum());
  IMG_FileBuffer buffer(512);
  IMG_BootRecord old;
  old.setCheckSum(7);
  old.copyToBuffer(buffer);
  buffer.getBuffer()[0x86] = 2;  // written by library 3.02
  old.init(buffer);
  EXPECT_TRUE(old.getRequireNewChecksum());
  EXPECT_DOUBLE_EQ(old.getLibraryVersion(), 3.02);
}

TEST(BootRecord, ChangingTheTemplateKeepsTheDescriptiveFields) {
  IMG_BootRecord record;
  record.setVolumeLabel("Label");
  record.setPartNumber("006-D0001-00");
  record.setUserCreated(true);
  record.setDemo(true);
  record.setPublicationDate(3, 4, 2021);
  record.setVersionNumber(5.25f);
  record.setCreationDate(2020, 2, 3, 4, 5, 6);
  const Bytes before = recordBytes(record);
  record.setImageSize(4);
  EXPECT_EQ(recordBytes(record), before);
  record.setImageSize(9);
  const Bytes after = recordBytes(record);
  EXPECT_EQ(record.getImageSize(), 9);
  EXPECT_EQ(after[0x62], 7);
  EXPECT_EQ(getLE(after, 0x63, 2), 2048u);
  for (const IMG_Field keep :
       {IMG_Field{0x08, 2}, {0x0A, 2}, {0x0E, 1}, {0x10, 6}, {0x20, 4}, {0x30, 9}, {0x39, 7}, {0x49, 20}, {0x65, 30}})
    EXPECT_TRUE(std::equal(after.begin() + long(keep.offset), after.begin() + long(keep.offset + keep.width),
                           before.begin() + long(keep.offset)))
        << keep.offset;
  EXPECT_TRUE(record.isDemo());
  EXPECT_EQ(record.getVolumeLabel(), "Label");
}

TEST(ImageDescriptor, ANewDescriptorLaysOutTemplateFour) {
  IMG_ImageDescriptor descriptor;
  EXPECT_EQ(descriptor.getImageSize(), 4);
  EXPECT_EQ(descriptor.getBlockSize(), 2048u);
  EXPECT_EQ(descriptor.getNumVolumeBlocks(), 2048u);
  EXPECT_EQ(descriptor.getBootRecord()->getNumSectors(), 8192u);
  descriptor.initDirectory(IMG_OPTIMIZE_SMALLEST, IMG_kCurrentSizeTemplate);
  const auto files = [&] {
    std::vector<IMG_FileDescriptorPtr> list;
    descriptor.getFileDescriptors(list, true);
    return list;
  }();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->blocks().size(), 16u);
  EXPECT_EQ(descriptor.getMaxDirRecords(), 56u);
  EXPECT_EQ(descriptor.allocationTable().getNumUsedBlocks(), 16u);
}

TEST(ImageDescriptor, BlockParametersAtTheThreeLevels) {
  TempFolder folder;
  const std::string path = folder.file("one.bin");
  writePattern(path, 1000000, 1);
  const std::vector<IMG_FileDescriptorPtr> files{std::make_shared<IMG_FileDescriptor>(path.c_str())};
  struct Row {
    IMG_OptimizeLevel level;
    int sizeIndex;
    int templateIndex;
    int e2;
    std::uint32_t blocks;
    std::uint32_t header;
  };
  for (const Row& row :
       {Row{IMG_OPTIMIZE_SMALLEST, 15, 0, 1, 1024, 7}, Row{IMG_OPTIMIZE_LARGEST_BLOCKS, 15, 0, 6, 32, 1},
        Row{IMG_OPTIMIZE_KEEP_SIZE, 4, 4, 1, 4096, 7}}) {
    SCOPED_TRACE(row.level);
    IMG_ImageDescriptor descriptor;
    EXPECT_EQ(descriptor.calculateOptimumParams(files, row.level, row.sizeIndex), row.header);
    EXPECT_EQ(descriptor.getImageSize(), row.templateIndex);
    EXPECT_EQ(descriptor.getBootRecord()->getBlockSizePower(), row.e2);
    EXPECT_EQ(descriptor.getNumVolumeBlocks(), row.blocks);
  }
  IMG_ImageDescriptor descriptor;
  EXPECT_EQ(descriptor.calculateBlockRequirements(1024, files).totalBlocks, 984u);
  descriptor.initDirectory(files, IMG_OPTIMIZE_SMALLEST, 15);
  EXPECT_EQ(descriptor.subFiles().at(0)->blocks().front(), 7u);
  EXPECT_EQ(descriptor.allocationTable().getNumUsedBlocks(), 984u);

  // Files no template holds.
  const std::vector<IMG_FileDescriptorPtr> huge{std::make_shared<IMG_FileDescriptor>(path.c_str(), 0x7FFFFFFF),
                                                std::make_shared<IMG_FileDescriptor>(path.c_str(), 0x7FFFFFFF),
                                                std::make_shared<IMG_FileDescriptor>(path.c_str(), 0x7FFFFFFF)};
  for (const IMG_OptimizeLevel level : {IMG_OPTIMIZE_SMALLEST, IMG_OPTIMIZE_LARGEST_BLOCKS})
    EXPECT_EQ(codeOf([&] { IMG_ImageDescriptor().calculateOptimumParams(huge, level, 15); }), IMG_ERR_NO_FREE_BLOCKS);
  const std::vector<IMG_FileDescriptorPtr> tooBigForTemplateZero{
      std::make_shared<IMG_FileDescriptor>(path.c_str(), 1100000)};
  EXPECT_EQ(
      codeOf([&] { IMG_ImageDescriptor().calculateOptimumParams(tooBigForTemplateZero, IMG_OPTIMIZE_KEEP_SIZE, 0); }),
      IMG_ERR_NO_FREE_BLOCKS);
}

TEST(ImageDescriptor, NoFileIsGivenMoreBlocksThanItsRecordsCanNumber) {
  // With a thousand small files beside it, a file of 61,441 blocks of 512 bytes would need the
  // fewest bytes in 512-byte blocks; its 257 records would wrap their 8-bit sequence numbers, so
  // the next block size is taken.
  std::vector<IMG_FileDescriptorPtr> files{std::make_shared<IMG_FileDescriptor>("big.img", (61440 + 1) * 512)};
  for (int i = 0; i < 1000; ++i)
    files.push_back(std::make_shared<IMG_FileDescriptor>(("f" + std::to_string(i) + ".x").c_str(), 100));
  IMG_ImageDescriptor descriptor;
  descriptor.initDirectory(files, IMG_OPTIMIZE_SMALLEST, 15);
  EXPECT_EQ(descriptor.getImageSize(), 7);
  EXPECT_EQ(descriptor.getBlockSize(), 1024u);
  EXPECT_EQ(descriptor.subFiles().at(0)->getDirRecordCnt(), 129u);
  // Where no larger block fits, the file is refused.
  EXPECT_EQ(codeOf([&] {
              IMG_FileDescriptor("image.img", 512, files[0], std::vector<std::uint32_t>(IMG_kMaxBlocksPerFile + 1, 9));
            }),
            IMG_ERR_MAX_FILE_SIZE);
  IMG_ImageDescriptor fixed;
  EXPECT_EQ(codeOf([&] { fixed.initDirectory({files[0]}, IMG_OPTIMIZE_KEEP_SIZE, 0); }), IMG_ERR_NO_FREE_BLOCKS);
}

TEST(ImageDescriptor, TheLastTemplateWithoutALayoutIsRefused) {
  // 2048 blocks of 2 MiB would make an image of exactly 4 GiB.
  IMG_ImageDescriptor descriptor;
  EXPECT_EQ(codeOf([&] { descriptor.initDirectory(IMG_OPTIMIZE_KEEP_SIZE, 14); }), IMG_ERR_INVALID_IMAGE_SIZE);
  descriptor.initDirectory(IMG_OPTIMIZE_KEEP_SIZE, 13);
  EXPECT_EQ(descriptor.getImageSize(), 13);
}

// Loads raw image bytes through a file.
struct Loaded {
  int code = -1;
  IMG_ImageDescriptor descriptor;
};

Loaded loadBytes(const Bytes& bytes) {
  TempFolder folder;
  const std::string path = folder.file("crafted.img");
  writeBytes(path, bytes);
  Loaded loaded;
  loaded.code = codeOf([&] {
    IMG_FileIO io;
    io.openSource(path.c_str(), 0, false);
    loaded.descriptor.setImageName(path.c_str());
    loaded.descriptor.load(io);
  });
  return loaded;
}

TEST(ImageDescriptor, LoadingCraftedImages) {
  const Bytes plain = rawImage({{"A", "IMG", 3000, {16, 17}}, {"B", "TRE", 10, {18}}});
  {
    const Loaded loaded = loadBytes(plain);
    ASSERT_EQ(loaded.code, -1);
    EXPECT_EQ(loaded.descriptor.getImageSize(), 4);
    EXPECT_FALSE(loaded.descriptor.isEncrypted());
    EXPECT_TRUE(loaded.descriptor.isShortImage());
    EXPECT_EQ(loaded.descriptor.subFiles().size(), 2u);
    EXPECT_EQ(loaded.descriptor.getMaxDirRecords(), 56u);
    EXPECT_EQ(loaded.descriptor.allocationTable().getNumUsedBlocks(), 19u);
  }
  struct Row {
    const char* name;
    std::function<void(Bytes&)> craft;
    int code;
  };
  const Row rows[] = {
      {"2049 blocks select template 5", [](Bytes& b) { putLE(b, 0x63, 2049, 2); }, -1},
      {"no signature", [](Bytes& b) { b[0x10] = 'X'; }, IMG_ERR_INVALID_HEADER},
      {"shorter than a boot record", [](Bytes& b) { b.resize(300); }, IMG_ERR_INVALID_HEADER},
      {"cut before the directory", [](Bytes& b) { b.resize(0x1100); }, IMG_ERR_INVALID_HEADER},
      {"cut inside a directory record", [](Bytes& b) { b.resize(0x1300); }, IMG_ERR_INVALID_HEADER},
      {"no boot sectors", [](Bytes& b) { b[0x40] = 0; }, IMG_ERR_INVALID_HEADER},
      {"sector size other than 512", [](Bytes& b) { b[0x61] = 10; }, IMG_ERR_INVALID_HEADER},
      {"header file of no bytes", [](Bytes& b) { putLE(b, 0x100C, 0, 4); }, IMG_ERR_INVALID_HEADER},
      {"block size power 16", [](Bytes& b) { b[0x62] = 16; }, IMG_ERR_BLOCK_SIZE_POWER},
      {"more sectors than any template", [](Bytes& b) { b[0x62] = 13; }, IMG_ERR_INVALID_IMAGE_SIZE},
      {"exactly 4 GiB", [](Bytes& b) { b[0x62] = 12; }, IMG_ERR_INVALID_IMAGE_SIZE},
      {"block listed twice", [](Bytes& b) { putLE(b, 0x1400 + 0x20, 16, 2); }, IMG_ERR_BLOCK_IN_USE},
      {"block beyond the volume", [](Bytes& b) { putLE(b, 0x1400 + 0x20, 2048, 2); }, IMG_ERR_BLOCK_NOT_IN_TABLE},
  };
  for (const Row& row : rows) {
    Bytes bytes = plain;
    row.craft(bytes);
    EXPECT_EQ(loadBytes(bytes).code, row.code) << row.name;
  }
  Bytes five = plain;
  putLE(five, 0x63, 2049, 2);
  EXPECT_EQ(loadBytes(five).descriptor.getImageSize(), 5);
}

TEST(ImageDescriptor, LoadingReadsScrambledAndDemoImages) {
  Bytes scrambled = rawImage({{"A", "IMG", 10, {16}}});
  IMG_scramble(scrambled);
  const Loaded loaded = loadBytes(scrambled);
  ASSERT_EQ(loaded.code, -1);
  EXPECT_TRUE(loaded.descriptor.isEncrypted());
  EXPECT_EQ(loaded.descriptor.subFiles().at(0)->getFullName(), "A       .IMG");

  Bytes demo = rawImage({});
  std::copy_n("DSDIMG", 6, demo.begin() + 0x10);
  const Loaded demoLoaded = loadBytes(demo);
  ASSERT_EQ(demoLoaded.code, -1);
  EXPECT_TRUE(demoLoaded.descriptor.getBootRecord()->isDemo());
}

TEST(ImageDescriptor, LoadingGroupsRecordsAndStopsAtTheDirectoryCapacity) {
  // A record whose first byte is not 1 is skipped; sequence 0 starts a new sub-file; a record
  // beyond the 56 slots of the directory is not read.
  std::vector<RawFile> files{
      {"A", "IMG", 10, {16}}, {"A", "IMG", 0, {17}, 1}, {"SKIP", "ME", 1, {18}}, {"B", "IMG", 10, {19}}};
  for (int i = 0; i < 51; ++i) files.push_back({"F" + std::to_string(i), "X", 1, {std::uint16_t(20 + i)}});
  files.push_back({"LATE", "X", 1, {100}});
  Bytes bytes = rawImage(files, 64 * 1024);
  bytes[0x1600] = 0;  // the "SKIP" record
  const Loaded loaded = loadBytes(bytes);
  ASSERT_EQ(loaded.code, -1);
  const auto subFiles = loaded.descriptor.subFiles();
  ASSERT_EQ(subFiles.size(), 53u);
  EXPECT_EQ(subFiles[0]->getDirRecordCnt(), 2u);
  // The block list ends at the first empty slot, though a second record follows.
  EXPECT_EQ(subFiles[0]->blocks(), (std::vector<std::uint32_t>{16}));
  EXPECT_EQ(subFiles[1]->getFullName(), "B       .IMG");
  EXPECT_EQ(subFiles.back()->getFullName(), "F50     .X  ");
}

}  // namespace
