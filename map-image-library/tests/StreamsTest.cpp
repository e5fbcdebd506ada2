// Error texts, block buffers, the stream layer and the image-level copy, header and checksum
// operations.

#include "map-image-library/IMG_BootRecord.h"
#include "map-image-library/IMG_FileBuffer.h"
#include "map-image-library/IMG_FileIO.h"
#include "map-image-library/IMG_ProgressListener.h"
#include "map-image-library/tests/ImageTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>

using namespace imgtest;

namespace {

TEST(ImageErrors, EveryCodeHasItsText) {
  const struct {
    IMG_ERROR code;
    const char* text;
  } cases[] = {
      {IMG_ERR_APPEND_BYTES, "append_bytes call failed"},
      {IMG_ERR_INVALID_HEADER, "The disk image being opened did not have a valid header"},
      {IMG_ERR_ZERO_SIZE_FILE, "File had size of zero"},
      {IMG_ERR_OPEN_FILE, "Error opening file"},
      {IMG_ERR_MAX_FILE_SIZE, "Max file size is not large enough to accomodate the new file"},
      {IMG_ERR_NO_ERROR, "No Error"},
      {IMG_ERR_NO_FREE_BLOCKS, "Not enough free data blocks for the new file"},
      {IMG_ERR_NULL_POINTER, "Unexpected NULL pointer"},
      {IMG_ERR_BLOCK_NOT_IN_TABLE, "A block was referenced that does not exist in the allocation table"},
      {IMG_ERR_INVALID_IMAGE_SIZE, "An invalid image size was specified"},
      {IMG_ERR_DUPLICATE_FILE, "Found a duplicate file while attempting to save the image"},
      {IMG_ERR_FILE_SIZE_MISMATCH, "Actual file size does not match expected size"},
  };
  for (const auto& c : cases) {
    const IMG_Exception e(__FILE__, __LINE__, c.code);
    EXPECT_STREQ(e.what(), c.text);
    EXPECT_STREQ(IMG_ExceptionHandler(e).getErrorMessage(), c.text);
  }
  for (std::int32_t code = 0; code < IMG_ERROR_COUNT; ++code) EXPECT_GT(std::strlen(g_strErrors[code]), 0u);
  // A platform error number changes nothing in the message.
  const IMG_Exception withPlatformError("here.cpp", 7, IMG_ERR_OPEN_FILE, 13);
  EXPECT_STREQ(IMG_ExceptionHandler(withPlatformError).getErrorMessage(), "Error opening file");
  EXPECT_EQ(withPlatformError.getWinError(), 13u);
  EXPECT_EQ(withPlatformError.getLine(), 7);
  // The place that raised it travels with it.
  try {
    IMG_raise(IMG_ERR_NULL_POINTER, "detail");
  } catch (const IMG_Exception& e) {
    EXPECT_NE(std::string(e.getFile()).find("StreamsTest.cpp"), std::string::npos);
    EXPECT_EQ(e.getDetail(), "detail");
  }
}

TEST(FileBuffer, ScramblingTwiceRestoresTheBytes) {
  const Bytes original = patternBytes(1001, 3);
  IMG_FileBuffer buffer(1001);
  std::copy(original.begin(), original.end(), buffer.getBuffer());
  buffer.encrypt();
  EXPECT_NE(Bytes(buffer.bytes().begin(), buffer.bytes().end()), original);
  EXPECT_EQ(buffer.getBuffer()[1000], original[1000] ^ IMG_kScrambleByte);
  buffer.decrypt();
  EXPECT_EQ(Bytes(buffer.bytes().begin(), buffer.bytes().end()), original);

  std::uint8_t memory[4] = {1, 2, 3, 4};
  IMG_FileBuffer over(memory, 4);
  EXPECT_EQ(memory[0], 0);
  EXPECT_EQ(codeOf([&] { (void)over.release(); }), IMG_ERR_ASSERTION);
}

TEST(FileBuffer, ByteSumMatchesAPlainLoop) {
  for (const std::size_t size : {0u, 1u, 7u, 8u, 1023u, 1024u, 70000u}) {
    const Bytes bytes = patternBytes(size, std::uint32_t(size));
    const std::uint32_t plain = std::accumulate(bytes.begin(), bytes.end(), 0u);
    EXPECT_EQ(IMG_byteSum(bytes), plain) << size;
  }
  const Bytes all(100000, 0xFF);
  EXPECT_EQ(IMG_byteSum(all), 100000u * 255u);
}

TEST(FileIO, CopyChunkIsTheLeastCommonMultipleOfTheBlockSizes) {
  TempFolder folder;
  const std::string source = folder.file("source");
  writePattern(source, 10, 1);
  const struct {
    std::uint32_t sourceBlock, targetBlock, sourcePerChunk, targetPerChunk;
  } cases[] = {{512, 2048, 4, 1}, {2048, 512, 1, 4}, {1536, 1024, 2, 3}, {4096, 4096, 1, 1}};
  for (const auto& c : cases) {
    IMG_FileIO io;
    io.openSource(source.c_str(), c.sourceBlock, false);
    io.openTarget(folder.file("target").c_str(), c.targetBlock, false);
    EXPECT_EQ(io.getSourceBlocksPerChunk(), c.sourcePerChunk) << c.sourceBlock << " " << c.targetBlock;
    EXPECT_EQ(io.getTargetBlocksPerChunk(), c.targetPerChunk) << c.sourceBlock << " " << c.targetBlock;
  }
}

TEST(FileIO, DeleteAndMove) {
  TempFolder folder;
  const std::string a = folder.file("a"), b = folder.file("b");
  EXPECT_NO_THROW(IMG_FileIO::deleteFile(a.c_str()));
  writePattern(a, 10, 1);
  writePattern(b, 20, 2);
  IMG_FileIO::moveFile(a.c_str(), b.c_str());
  EXPECT_EQ(readBytes(b), patternBytes(10, 1));
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_EQ(codeOf([&] { IMG_FileIO::moveFile(a.c_str(), b.c_str()); }), IMG_ERR_RENAME_FILE);
  EXPECT_EQ(codeOf([&] { IMG_FileIO::deleteFile(folder.path().c_str()); }), IMG_ERR_DELETE_FILE);
  IMG_FileIO io;
  EXPECT_EQ(codeOf([&] { io.openSource(nullptr, 0, false); }), IMG_ERR_NULL_POINTER);
  EXPECT_EQ(codeOf([&] { io.openTarget(folder.file("no/such/folder").c_str(), 512, false); }), IMG_ERR_OPEN_FILE);
}

struct CountingListener : IMG_ProgressListener {
  int increments = 0;
  std::int32_t maximum = -1;
  void setProgressRange(std::int32_t, std::int32_t max) override { maximum = max; }
  void setProgress(std::int32_t) override {}
  void incrementProgress(std::int32_t delta) override { increments += delta; }
};

TEST(FileIO, CopyingAFileFromDiskPadsItsLastBlock) {
  TempFolder folder;
  const std::string source = folder.file("data.bin"), target = folder.file("image");
  const Bytes data = writePattern(source, 1000, 5);
  const auto from = std::make_shared<IMG_FileDescriptor>(source.c_str());
  const auto into = std::make_shared<IMG_FileDescriptor>(target.c_str(), 512, from, std::vector<std::uint32_t>{3, 1});
  IMG_FileIO io;
  io.openSource(source.c_str(), 0, false);
  io.openTarget(target.c_str(), 512, false);
  CountingListener listener;
  const std::uint32_t sum = io.copyData(from, into, &listener);
  io.closeTarget();
  const Bytes written = readBytes(target);
  ASSERT_EQ(written.size(), 4u * 512);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 512, written.begin() + 3 * 512));
  EXPECT_TRUE(std::equal(data.begin() + 512, data.end(), written.begin() + 512));
  EXPECT_TRUE(std::all_of(written.begin() + 512 + 488, written.begin() + 1024, [](auto b) { return b == 0; }));
  EXPECT_EQ(sum, std::accumulate(data.begin(), data.end(), 0u));
  EXPECT_EQ(listener.increments, 2);
}

// A listener that cuts the source file short once the first piece of the copy is written.
struct CuttingListener : IMG_ProgressListener {
  std::string path;
  std::uint64_t length = 0;
  bool cut = false;
  void setProgressRange(std::int32_t, std::int32_t) override {}
  void setProgress(std::int32_t) override {}
  void incrementProgress(std::int32_t) override {
    if (cut) return;
    cut = true;
    ASSERT_EQ(::truncate(path.c_str(), off_t(length)), 0);
  }
};

TEST(FileIO, AFileCutShorterWhileItIsCopiedFailsAsAReadError) {
  // Copied on one thread (two pieces) and on two (six); cut to nothing, or inside the next piece.
  const struct {
    std::size_t megabytes;
    std::uint64_t cutTo;
  } cases[] = {{2, 0}, {2, 3 << 19}, {6, 0}, {6, 3 << 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.megabytes) + " MiB cut to " + std::to_string(c.cutTo));
    TempFolder folder;
    const std::string source = folder.file("data.bin"), target = folder.file("image");
    writePattern(source, c.megabytes << 20, 3);
    const auto from = std::make_shared<IMG_FileDescriptor>(source.c_str());
    std::vector<std::uint32_t> blocks(c.megabytes << 11);
    std::iota(blocks.begin(), blocks.end(), 1u);
    const auto into = std::make_shared<IMG_FileDescriptor>(target.c_str(), 512, from, blocks);
    IMG_FileIO io;
    io.openSource(source.c_str(), 0, false);
    io.openTarget(target.c_str(), 512, false);
    CuttingListener listener;
    listener.path = source;
    listener.length = c.cutTo;
    EXPECT_EQ(codeOf([&] { io.copyData(from, into, &listener); }), IMG_ERR_READ_FILE);
    EXPECT_TRUE(listener.cut);
  }
}

TEST(FileIO, CopyingBetweenImagesScramblesWhereOnlyOneSideIs) {
  TempFolder folder;
  const std::string source = folder.file("source.img"), target = folder.file("target.img");
  const Bytes data = writePattern(source, 8 * 512, 9);
  auto record = std::make_shared<FIL_dir_rec_type>();
  record->setInUse(1);
  record->setName("T");
  record->setSize(2048);
  record->clearBlocks();
  for (std::uint16_t i = 0; i < 4; ++i) record->setBlock(i, std::uint16_t(7 - i));
  const auto from = std::make_shared<IMG_FileDescriptor>(source.c_str(), 512, false, std::vector{record});
  const auto into = std::make_shared<IMG_FileDescriptor>(target.c_str(), 2048, from, std::vector<std::uint32_t>{1});
  for (const auto& [sourceScrambled, targetScrambled] : {std::pair{false, true}, {true, true}, {false, false}}) {
    IMG_FileIO io;
    io.openSource(source.c_str(), 512, sourceScrambled);
    io.openTarget(target.c_str(), 2048, targetScrambled);
    CountingListener listener;
    io.copyData(from, into, &listener);
    io.closeTarget();
    EXPECT_EQ(listener.increments, 1);
    const Bytes written = readBytes(target);
    for (std::size_t i = 0; i < 2048; ++i) {
      const std::uint8_t expected = data[(7 - i / 512) * 512 + i % 512];
      ASSERT_EQ(written[2048 + i], sourceScrambled == targetScrambled ? expected : expected ^ IMG_kScrambleByte) << i;
    }
  }
}

TEST(FileIO, HeaderGoesDirectoryFirstBootRecordLast) {
  TempFolder folder;
  const std::string target = folder.file("header.img");
  writeBytes(target, Bytes(8192, 0xEE));
  const auto recordNamed = [](const char* name, std::uint8_t sequence) {
    auto record = std::make_shared<FIL_dir_rec_type>();
    record->setInUse(1);
    record->setName(name);
    record->setSequence(sequence);
    record->setSize(sequence == 0 ? 10 : 0);
    record->clearBlocks();
    return record;
  };
  const std::vector<IMG_FileDescriptorPtr> files{
      std::make_shared<IMG_FileDescriptor>("i", 512, false, std::vector{recordNamed("ONE", 0)}),
      std::make_shared<IMG_FileDescriptor>("i", 512, false, std::vector{recordNamed("TWO", 0), recordNamed("TWO", 1)})};
  const IMG_BootRecord boot;
  IMG_FileIO io;
  io.openTarget(target.c_str(), 512, false);
  io.writeImageHeader(boot, 8, files);
  EXPECT_EQ(codeOf([&] { io.writeImageHeader(boot, 2, files); }), IMG_ERR_MORE_DIRECTORY_BLOCKS);
  io.closeTarget();
  const Bytes written = readBytes(target);
  ASSERT_EQ(written.size(), 8192u);
  EXPECT_TRUE(std::equal(boot.bytes().begin(), boot.bytes().end(), written.begin()));
  EXPECT_TRUE(std::all_of(written.begin() + 512, written.begin() + 4096, [](auto b) { return b == 0; }));
  EXPECT_EQ(std::string(written.begin() + 4096 + 1, written.begin() + 4096 + 4), "ONE");
  EXPECT_EQ(std::string(written.begin() + 4608 + 1, written.begin() + 4608 + 4), "TWO");
  EXPECT_EQ(written[5120 + 0x11], 1);
  EXPECT_TRUE(std::all_of(written.begin() + 5632, written.end(), [](auto b) { return b == 0; }));
}

TEST(FileIO, ChecksumLeavesOutTheHeaderChecksumBytes) {
  TempFolder folder;
  const std::string path = folder.file("ones");
  Bytes ones(100, 1);
  writeBytes(path, ones);
  const auto sumOf = [&path] {
    IMG_FileIO io;
    io.openSource(path.c_str(), 0, false);
    CountingListener listener;
    const std::uint32_t sum = io.calculateCheckSum(32, &listener);
    EXPECT_EQ(listener.maximum, 4);
    EXPECT_EQ(listener.increments, 4);
    return sum;
  };
  EXPECT_EQ(sumOf(), 95u);
  ones[36] = 9;
  writeBytes(path, ones);
  EXPECT_EQ(sumOf(), 95u);
  ones[35] = 9;
  writeBytes(path, ones);
  EXPECT_EQ(sumOf(), 103u);
}

TEST(FileIO, ExtractingWritesExactlyTheFileSize) {
  TempFolder folder;
  const std::string image = folder.file("image"), out = folder.file("out");
  const Bytes data = writePattern(image, 4 * 512, 4);
  auto record = std::make_shared<FIL_dir_rec_type>();
  record->setInUse(1);
  record->setSize(700);
  record->clearBlocks();
  record->setBlock(0, 2);
  record->setBlock(1, 0);
  const IMG_FileDescriptor file(image.c_str(), 512, false, {record});
  IMG_FileIO io;
  io.openSource(image.c_str(), 0, false);
  io.createTarget(out.c_str());
  io.writeFile(file);
  io.closeTarget();
  const Bytes written = readBytes(out);
  ASSERT_EQ(written.size(), 700u);
  EXPECT_TRUE(std::equal(data.begin() + 1024, data.begin() + 1536, written.begin()));
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 188, written.begin() + 512));

  // A size that reaches past the end of the image is refused, not read as zeros.
  record->setSize(1u << 30);
  const IMG_FileDescriptor huge(image.c_str(), 512, false, {record});
  io.createTarget(out.c_str());
  EXPECT_EQ(codeOf([&] { io.writeFile(huge); }), IMG_ERR_READ_PAST_END);
  IMG_FileBuffer buffer(16);
  EXPECT_EQ(codeOf([&] { io.readFile(huge, buffer); }), IMG_ERR_READ_PAST_END);
  // So is a size that fits but blocks past the end (an image cut after its directory), and a
  // plain read of bytes the image does not hold.
  record->setSize(700);
  record->setBlock(1, 9);
  const IMG_FileDescriptor gone(image.c_str(), 512, false, {record});
  EXPECT_EQ(codeOf([&] { io.writeFile(gone); }), IMG_ERR_READ_PAST_END);
  IMG_FileBuffer all(700);
  EXPECT_EQ(codeOf([&] { io.readFile(gone, all); }), IMG_ERR_READ_PAST_END);
  std::uint8_t bytes[600];
  EXPECT_EQ(codeOf([&] { io.sourceStreamReadAtOffset(bytes, 600, 4 * 512 - 100); }), IMG_ERR_READ_PAST_END);
}

}  // namespace
