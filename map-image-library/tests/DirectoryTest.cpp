// Directory records, 8.3 names and the allocation table.

#include "map-image-library/IMG_FileDescriptor.h"
#include "map-image-library/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

using namespace imgtest;

namespace {

TEST(FileNaming, PathsBecomePaddedEightDotThreeNames) {
  const struct {
    const char* path;
    const char* fullName;
  } cases[] = {
      {"maps/Rivers-East.img", "RIVERS_E.IMG"},
      {"notes.text", "NOTES   .TEX"},
      {"/x/a.b.c", "A.B     .C  "},
      {"data..bin", "DATA.   .BIN"},
      {"my map!.img", "MY MAP_ .IMG"},
      {"ABCDEFGHIJKL.gmp", "ABCDEFGH.GMP"},
      {"noextension", "NOEXTENS.   "},
      {"caf\xC3\xA9.img", "CAF__   .IMG"},
      {"RIVERS_E.IMG", "RIVERS_E.IMG"},
  };
  for (const auto& c : cases) EXPECT_EQ(IMG_FileDescriptor::constructFileName(c.path), c.fullName) << c.path;

  TempFolder folder;
  const std::string path = folder.file("Rivers-East.img");
  writePattern(path, 1, 1);
  const IMG_FileDescriptor file(path.c_str());
  EXPECT_EQ(file.getName(), "RIVERS_E");
  EXPECT_EQ(file.getExtension(), "IMG");
  EXPECT_EQ(file.getFullName(), "RIVERS_E.IMG");
  EXPECT_EQ(file.getFileType(), IMG_FILE_ON_DISK);
  EXPECT_EQ(file.getFileSize(), 1u);
  ASSERT_EQ(file.getDirRecordCnt(), 1u);
  EXPECT_TRUE(file.blocks().empty());
}

TEST(FileNaming, FilesOfNoBytesAreRefused) {
  TempFolder folder;
  const std::string path = folder.file("empty.img");
  writeBytes(path, {});
  EXPECT_EQ(codeOf([&] { IMG_FileDescriptor file(path.c_str()); }), IMG_ERR_ZERO_SIZE_FILE);
  EXPECT_EQ(codeOf([&] { IMG_FileDescriptor file(path.c_str(), 0); }), IMG_ERR_ZERO_SIZE_FILE);
  EXPECT_EQ(codeOf([&] { IMG_FileDescriptor file(folder.file("missing").c_str()); }), IMG_ERR_OPEN_FILE);
  EXPECT_EQ(codeOf([&] { IMG_FileDescriptor file(folder.path().c_str()); }), IMG_ERR_OPEN_FILE);
}

std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t count) {
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t i = 0; i < count; ++i) blocks.push_back(from + i);
  return blocks;
}

TEST(DirectoryRecords, BlockListsCrossTheRecordBoundaryAt240) {
  TempFolder folder;
  const std::string path = folder.file("tile.img");
  for (const std::uint32_t count : {240u, 241u}) {
    SCOPED_TRACE(count);
    const auto source = std::make_shared<IMG_FileDescriptor>(path.c_str(), std::int32_t(count * 512));
    const IMG_FileDescriptor file("image.img", 512, source, range(16, count));
    const auto& records = file.records();
    ASSERT_EQ(records.size(), count == 240 ? 1u : 2u);
    EXPECT_EQ(records[0]->size(), count * 512);
    EXPECT_EQ(records[0]->block(239), 16 + 239);
    EXPECT_EQ(file.blocks(), range(16, count));
    if (count == 241) {
      const FIL_dir_rec_type& second = *records[1];
      EXPECT_EQ(second.sequence(), 1);
      EXPECT_EQ(second.size(), 0u);
      EXPECT_EQ(second.flags(), 0);
      EXPECT_EQ(second.name(), "TILE    ");
      EXPECT_EQ(second.block(0), 16 + 240);
      for (std::size_t slot = 1; slot < 240; ++slot) ASSERT_EQ(second.block(slot), 0xFFFF);
    }
  }
}

TEST(DirectoryRecords, BlockListsEndAtTheFirstEmptySlot) {
  auto first = std::make_shared<FIL_dir_rec_type>();
  first->setInUse(1);
  first->setName("A");
  first->setSize(5000);
  first->clearBlocks();
  first->setBlock(0, 20);
  first->setBlock(1, 21);
  auto second = std::make_shared<FIL_dir_rec_type>();
  second->setInUse(1);
  second->setSequence(1);
  second->clearBlocks();
  second->setBlock(0, 30);
  const IMG_FileDescriptor file("image.img", 512, false, {first, second});
  EXPECT_EQ(file.blocks(), (std::vector<std::uint32_t>{20, 21}));
  EXPECT_EQ(file.getFullName(), "A       .   ");
}

TEST(DirectoryRecords, RenamingAndFlags) {
  TempFolder folder;
  const auto source = std::make_shared<IMG_FileDescriptor>(folder.file("old.trk").c_str(), 241 * 512);
  IMG_FileDescriptor file("image.img", 512, source, range(16, 241));
  file.setName("new name longer");
  for (const auto& record : file.records()) EXPECT_EQ(record->name(), "new name");
  EXPECT_EQ(file.getFullName(), "new name.TRK");
  EXPECT_EQ(codeOf([&] { file.setName(nullptr); }), IMG_ERR_NULL_POINTER);
  file.setReadOnly(true);
  EXPECT_TRUE(file.isReadOnly());
  EXPECT_EQ(file.records()[0]->flags(), IMG_DirLayout::kFlagReadOnly | IMG_DirLayout::kFlagEmpty);
  file.setReadOnly(false);
  EXPECT_FALSE(file.isReadOnly());
  EXPECT_EQ(codeOf([&] { file.setSourceFile(std::make_shared<IMG_FileDescriptor>("x.trk", 7)); }),
            IMG_ERR_FILE_SIZE_MISMATCH);
  EXPECT_EQ(codeOf([] { IMG_FileDescriptor("image.img", 512, false, {}); }), IMG_ERR_INVALID_FILE_OBJECT);
  EXPECT_EQ(codeOf([&] { IMG_FileDescriptor("image.img", 0, source, range(1, 1)); }), IMG_ERR_INVALID_FILE_OBJECT);
  EXPECT_EQ(codeOf([&] { IMG_FileDescriptor("image.img", 512, source, {}); }), IMG_ERR_INVALID_FILE_OBJECT);
}

TEST(AllocationTable, ReservesUpwardsFromTheUsedCountThenDownwards) {
  IMG_AllocationTable table;
  table.init(2048, 16);
  for (std::uint32_t b = 0; b < 16; ++b) table.markBlockUsed(b);
  std::vector<std::uint32_t> five, three;
  table.reserve(5, five);
  table.reserve(3, three);
  EXPECT_EQ(five, range(16, 5));
  EXPECT_EQ(three, range(21, 3));

  // Over-reservation: code 23, nothing marked.
  std::vector<std::uint32_t> none;
  EXPECT_EQ(codeOf([&] { table.reserve(2048 - 24 + 1, none); }), IMG_ERR_NO_FREE_BLOCKS);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(table.getNumUsedBlocks(), 24u);

  // Blocks 20 to 29 of 40 used blocks freed: the scan starts at block 30 and goes up first.
  IMG_AllocationTable freed;
  freed.init(50, 2);
  for (std::uint32_t b = 0; b < 40; ++b) freed.markBlockUsed(b);
  for (std::uint32_t b = 20; b < 30; ++b) freed.markBlockFree(b);
  std::vector<std::uint32_t> taken;
  freed.reserve(5, taken);
  EXPECT_EQ(taken, range(40, 5));
  std::vector<std::uint32_t> more;
  freed.reserve(8, more);
  EXPECT_EQ(more, (std::vector<std::uint32_t>{45, 46, 47, 48, 49, 29, 28, 27}));
}

TEST(AllocationTable, BitsAndBounds) {
  IMG_AllocationTable table;
  EXPECT_EQ(codeOf([&] { (void)table.isBlockFree(0); }), IMG_ERR_BLOCK_NOT_IN_TABLE);
  table.init(9, 0);
  EXPECT_EQ(table.bitmap().size(), 2u);
  table.markBlockUsed(0);
  table.markBlockUsed(8);
  EXPECT_EQ(table.bitmap()[0], 0x80);
  EXPECT_EQ(table.bitmap()[1], 0x80);
  EXPECT_EQ(codeOf([&] { table.markBlockUsed(9); }), IMG_ERR_BLOCK_NOT_IN_TABLE);
  EXPECT_EQ(codeOf([&] { table.markBlockUsed(8); }), IMG_ERR_BLOCK_IN_USE);
  EXPECT_EQ(codeOf([&] { table.markBlockFree(3); }), IMG_ERR_BLOCK_NOT_IN_USE);
  std::vector<std::uint32_t> unused;
  table.findUnusedBlocks(unused);
  EXPECT_EQ(unused, range(1, 7));
  EXPECT_EQ(table.getNumFreeBlocks(), 7u);
}

TEST(AllocationTable, FreeBlocksBelowTheHeaderAreNotHandedOut) {
  // A crafted header that lists fewer blocks than it covers leaves free blocks below the first
  // data block: a reservation that needs them fails whole.
  IMG_AllocationTable table;
  table.init(20, 10);
  for (std::uint32_t b = 2; b < 20; ++b) table.markBlockUsed(b);
  std::vector<std::uint32_t> blocks;
  EXPECT_EQ(codeOf([&] { table.reserve(1, blocks); }), IMG_ERR_NO_FREE_BLOCKS);
  EXPECT_TRUE(blocks.empty());
  EXPECT_EQ(table.getNumUsedBlocks(), 18u);
}

}  // namespace
