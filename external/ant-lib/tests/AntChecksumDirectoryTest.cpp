// Checksums, the ANT-FS directory, the factory pairing table and the system shims.

#include "AntTestSupport.h"
#include "common/AntChecksum.h"
#include "common/AntfsDirectory.h"
#include "software/ANTFS/ANTFSHost.h"
#include "software/system/QRVSystem.h"

#include <cstring>
#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

namespace {
const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

Bytes directory(uint8_t version, std::initializer_list<std::array<uint8_t, 16>> entries, size_t extra = 0) {
  Bytes bytes(16, 0);
  bytes[0] = version;
  bytes[1] = 16;
  for (const auto& entry : entries) bytes.insert(bytes.end(), entry.begin(), entry.end());
  bytes.resize(bytes.size() + extra, 0xEE);
  return bytes;
}

std::array<uint8_t, 16> entry(uint16_t index, uint8_t type, uint8_t subType, uint8_t flags, uint32_t size) {
  std::array<uint8_t, 16> e{};
  e[0] = static_cast<uint8_t>(index);
  e[1] = static_cast<uint8_t>(index >> 8);
  e[2] = type;
  e[3] = subType;
  e[7] = flags;
  std::memcpy(e.data() + 8, &size, 4);
  return e;
}
}  // namespace

TEST(AntChecksum, KnownValuesAndContinuation) {
  EXPECT_EQ(CRC_Calc16(kDigits, 9), 0xBB3D);
  EXPECT_EQ(CRC_Calc16(kDigits, 0), 0);
  EXPECT_EQ(CRC_UpdateCRC16(CRC_Calc16(kDigits, 4), kDigits + 4, 5), 0xBB3D);
  EXPECT_EQ(CRC_Calc8(kDigits, 9), 0xF4);
  EXPECT_EQ(CRC_Get32(1), 0x77073096u);
  EXPECT_EQ(CRC_UpdateCRC32(CRC_Calc32(kDigits, 3), kDigits + 3, 6), CRC_Calc32(kDigits, 9));
  EXPECT_EQ(CheckSum_Calc8(kDigits, 0), 0);
  const uint8_t frame[] = {0xA4, 0x01, 0x4A, 0x00};
  EXPECT_EQ(CheckSum_Calc8(frame, 4), 0xEF);
}

TEST(AntfsDirectory, CountsOnlyWholeEntries) {
  const Bytes two = directory(1, {entry(1, 0x80, 4, 0x80, 100), entry(2, 0x80, 4, 0x90, 200)});
  uint32_t count = 0;
  ASSERT_TRUE(ANTFSDir_GetNumberOfFileEntries(two.data(), two.size(), &count));
  EXPECT_EQ(count, 2u);

  const Bytes partial = directory(1, {entry(7, 1, 2, 0, 5)}, 8);  // 40 bytes
  ASSERT_TRUE(ANTFSDir_GetNumberOfFileEntries(partial.data(), partial.size(), &count));
  EXPECT_EQ(count, 1u);
  ANTFS_DIR_ENTRY found;
  EXPECT_TRUE(ANTFSDir_LookupFileEntry(partial.data(), partial.size(), 0, &found));
  EXPECT_EQ(found.usFileIndex, 7);
  EXPECT_EQ(found.ulFileSize, 5u);
  EXPECT_FALSE(ANTFSDir_LookupFileEntry(partial.data(), partial.size(), 1, &found));

  const Bytes wrongVersion = directory(2, {entry(1, 0x80, 4, 0x80, 1)});
  EXPECT_FALSE(ANTFSDir_GetNumberOfFileEntries(wrongVersion.data(), wrongVersion.size(), &count));
  EXPECT_FALSE(ANTFSDir_LookupFileIndex(wrongVersion.data(), wrongVersion.size(), 1, &found));
}

TEST(AntfsDirectory, LookupsAndNewFiles) {
  const Bytes dir = directory(1, {entry(3, 0x80, 4, 0x80, 10), entry(4, 0x80, 4, 0x90, 20), entry(5, 0x80, 3, 0x80, 30),
                                  entry(9, 0x80, 4, 0xA0, 40)});
  ANTFS_DIR_ENTRY found;
  ASSERT_TRUE(ANTFSDir_LookupFileIndex(dir.data(), dir.size(), 5, &found));
  EXPECT_EQ(found.ucFileSubType, 3);
  EXPECT_FALSE(ANTFSDir_LookupFileIndex(dir.data(), dir.size(), 6, &found));
  uint16_t indexes[4] = {};
  uint16_t count = 0;
  ASSERT_TRUE(ANTFSDir_GetNewFileList(dir.data(), dir.size(), indexes, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(indexes[0], 3);
  EXPECT_EQ(indexes[1], 9);
}

TEST(AntFactoryPairing, TableAfterTheSerialIsCheckedAgainstItsBytes) {
  Bytes serial = {'1', '2', '3', 0};
  serial.resize(4 + 11, 0);
  const uint8_t signature[] = {0x00, 'T', 'R', 'V', 'K', 0x00, 0x86};
  serial.insert(serial.end(), signature, signature + 7);
  serial.push_back(2);  // two entries
  serial.insert(serial.end(), {0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
  serial.insert(serial.end(), {0x01, 0x00, 0xEF, 0xBE, 0xAD, 0xDE});
  auto first = ParseFactoryPairingTable(serial.data(), serial.size(), 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, 0x1234);
  EXPECT_EQ(first->deviceId, 0x12345678u);
  EXPECT_EQ(ParseFactoryPairingTable(serial.data(), serial.size(), 1)->deviceId, 0xDEADBEEFu);
  EXPECT_FALSE(ParseFactoryPairingTable(serial.data(), serial.size(), 2));
  // A count larger than the bytes received must not read past them.
  Bytes cut(serial.begin(), serial.end() - 3);
  EXPECT_FALSE(ParseFactoryPairingTable(cut.data(), cut.size(), 1));
  serial[3 + 13] = 'X';
  EXPECT_FALSE(ParseFactoryPairingTable(serial.data(), serial.size(), 0));
}

TEST(AntShims, BoundedStrings) {
  char ten[10] = "unchanged";
  EXPECT_FALSE(STRNCPY(ten, "0123456789", sizeof ten));
  EXPECT_STREQ(ten, "unchanged");
  char eleven[11];
  EXPECT_TRUE(STRNCPY(eleven, "0123456789", sizeof eleven));
  char four[4];
  EXPECT_EQ(SNPRINTF(four, sizeof four, "%s", "abcdef"), 3);
  EXPECT_STREQ(four, "abc");
  EXPECT_EQ(SNPRINTF(four, 0, "x"), -1);
  char text[8] = "abc";
  EXPECT_TRUE(STRNCAT(text, "defg", sizeof text));
  EXPECT_FALSE(STRNCAT(text, "h", sizeof text));
  EXPECT_EQ(Convert_Bytes_To_ULONG(0x12, 0x34, 0x56, 0x78), 0x12345678u);
}

TEST(AntShims, TimerTicksOnTheInjectedClock) {
  QRVManualClock clock;
  std::atomic<int> recurring{0}, once{0};
  {
    QRVTimer every([&] { ++recurring; }, 1000, true, clock);
    QRVTimer single([&] { ++once; }, 1000, false, clock);
    EXPECT_TRUE(every.NoError());
    for (int tick = 1; tick <= 3; ++tick) {
      clock.Advance(1000);
      EXPECT_TRUE(anttest::Eventually([&] { return recurring.load() == tick; }));
    }
    EXPECT_TRUE(anttest::Eventually([&] { return !single.NoError(); }));
    EXPECT_EQ(once.load(), 1);
  }
  EXPECT_EQ(recurring.load(), 3);
}

TEST(AntShims, ResponseQueueWaitsOnTheClock) {
  QRVManualClock clock;
  QRVResponseQueue queue(clock);
  queue.Post(7);
  EXPECT_EQ(queue.Wait(100), 7u);
  EXPECT_EQ(anttest::RunWhileAdvancing(clock, 20, [&] { return queue.Wait(100); }), 0u);
  queue.Clear(true);
  queue.Post(3);
  EXPECT_EQ(queue.Wait(100), 0u);  // stopped
}
