// The provisioning-file cipher: the XTEA block step against published vectors, the padded
// whole-buffer form in both directions, malformed input, and the key of a device.

#include "core/util/ProvisioningCipher.h"
#include "core/util/Tea.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;

const utl::Tea_t::Key kCountingKey{0x00010203u, 0x04050607u, 0x08090A0Bu, 0x0C0D0E0Fu};
const utl::Tea_t::Key kZeroKey{0, 0, 0, 0};

Bytes countingBytes(std::size_t n, std::uint8_t start = 1) {
  Bytes out(n);
  std::iota(out.begin(), out.end(), start);
  return out;
}

std::uint32_t wordAt(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

Bytes blockBytes(std::uint32_t y, std::uint32_t z) {
  return {std::uint8_t(y), std::uint8_t(y >> 8), std::uint8_t(y >> 16), std::uint8_t(y >> 24),
          std::uint8_t(z), std::uint8_t(z >> 8), std::uint8_t(z >> 16), std::uint8_t(z >> 24)};
}

// Undoes the block step and the whitening without removing the padding, to look at the layout.
Bytes decipherRaw(const Bytes& in, const utl::Tea_t::Key& key, std::uint8_t chain) {
  Bytes b = in;
  for (std::size_t at = 0; at < b.size(); at += 8) {
    std::uint32_t y = wordAt(b, at), z = wordAt(b, at + 4);
    utl::Tea_t::DecipherBlock(y, z, key);
    const Bytes block = blockBytes(y, z);
    std::copy(block.begin(), block.end(), b.begin() + std::ptrdiff_t(at));
  }
  for (std::size_t i = b.size() - 1; i >= 1; --i) b[i] = std::uint8_t(std::uint8_t(b[i] - chain) ^ b[i - 1]);
  b[0] = std::uint8_t(b[0] - chain);
  return b;
}

TEST(teaCipher, BlockStepMatchesPublishedXteaVectors) {
  struct Case {
    utl::Tea_t::Key key;
    std::uint32_t plainY, plainZ, cipherY, cipherZ;
  };
  const Case cases[] = {
      {kCountingKey, 0x41424344u, 0x45464748u, 0x497DF3D0u, 0x72612CB5u},
      {kCountingKey, 0x41414141u, 0x41414141u, 0xE78F2D13u, 0x744341D8u},
      {kZeroKey, 0x41414141u, 0x41414141u, 0xED23375Au, 0x821A8C2Du},
      {kCountingKey, 0x5A5B6E27u, 0x8948D77Fu, 0x41414141u, 0x41414141u},
  };
  for (const Case& c : cases) {
    std::uint32_t y = c.plainY, z = c.plainZ;
    utl::Tea_t::EncipherBlock(y, z, c.key);
    EXPECT_EQ(y, c.cipherY) << std::hex << c.plainY;
    EXPECT_EQ(z, c.cipherZ) << std::hex << c.plainY;
    utl::Tea_t::DecipherBlock(y, z, c.key);
    EXPECT_EQ(y, c.plainY);
    EXPECT_EQ(z, c.plainZ);
  }
}

TEST(teaCipher, BuffersAreEncipheredAsLittleEndianWords) {
  // One block whose whitened bytes are known: with chaining value 0 and data 41 41 41 41 41 41
  // 41, the whitened block is 41 00 41 00 41 00 41 (XOR chain) followed by the count 1 XOR 41.
  utl::Tea_t cipher(kZeroKey, 0);
  const Bytes out = cipher.Encrypt(Bytes(7, 0x41).data(), 7);
  ASSERT_EQ(out.size(), 8u);
  std::uint32_t y = 0x00410041u, z = 0x40410041u;  // little-endian words of 41 00 41 00 41 00 41 40
  utl::Tea_t::EncipherBlock(y, z, kZeroKey);
  EXPECT_EQ(out, blockBytes(y, z));
}

TEST(teaCipher, PaddingAddsOneToEightBytesEndingInTheirCount) {
  const std::uint8_t chain = 0x3C;
  utl::Tea_t cipher(kCountingKey, 0xABCD00u | chain);  // only the low byte counts
  struct Case {
    std::size_t length, padded;
  };
  for (const Case c : {Case{0, 8}, Case{1, 8}, Case{6, 8}, Case{7, 8}, Case{8, 16}, Case{9, 16}, Case{15, 16},
                       Case{16, 24}, Case{40, 48}}) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(utl::Tea_t::PaddedSize(c.length), c.padded);
    const Bytes plain = countingBytes(c.length);
    const Bytes out = cipher.Encrypt(plain.data(), plain.size());
    ASSERT_EQ(out.size(), c.padded);
    const Bytes raw = decipherRaw(out, kCountingKey, chain);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), raw.begin()));
    EXPECT_EQ(raw.back(), c.padded - c.length);
    for (std::size_t i = c.length; i + 1 < c.padded; ++i)
      EXPECT_EQ(raw[i], utl::Tea_t::kFiller[(i - c.length) % utl::Tea_t::kFiller.size()]);
  }
}

TEST(teaCipher, DecryptUndoesEncryptForEveryLengthUpTo40) {
  for (const std::uint32_t chain : {0u, 0x7Fu, 0xFFu}) {
    utl::Tea_t cipher(kCountingKey, chain);
    for (std::size_t n = 0; n <= 40; ++n) {
      SCOPED_TRACE(testing::Message() << "chain " << chain << " length " << n);
      const Bytes plain = countingBytes(n, std::uint8_t(n * 7));
      const Bytes out = cipher.Encrypt(plain.data(), plain.size());
      EXPECT_EQ(cipher.Decrypt(out.data(), out.size()), plain);
    }
  }
  utl::Tea_t cipher(kCountingKey, 9);
  const std::string text("network\0password", 16);
  EXPECT_EQ(cipher.Decrypt(cipher.Encrypt(text)), text);
}

// Whitens and enciphers a buffer laid out by hand (data, padding, count), the way Encrypt does.
Bytes encipherRaw(Bytes b, const utl::Tea_t::Key& key, std::uint8_t chain) {
  b[0] = std::uint8_t(b[0] + chain);
  for (std::size_t i = 1; i < b.size(); ++i) b[i] = std::uint8_t((b[i] ^ b[i - 1]) + chain);
  for (std::size_t at = 0; at < b.size(); at += 8) {
    std::uint32_t y = wordAt(b, at), z = wordAt(b, at + 4);
    utl::Tea_t::EncipherBlock(y, z, key);
    const Bytes block = blockBytes(y, z);
    std::copy(block.begin(), block.end(), b.begin() + std::ptrdiff_t(at));
  }
  return b;
}

TEST(teaCipher, TheCheckedDecryptTakesAnyFillerAndRefusesACountOutsideOneToEight) {
  utl::Tea_t cipher(kCountingKey, 0x3C);
  for (std::size_t n = 0; n <= 24; ++n) {
    const Bytes plain = countingBytes(n, 0x40);
    const Bytes out = cipher.Encrypt(plain.data(), plain.size());
    EXPECT_EQ(cipher.DecryptChecked(out.data(), out.size()), plain) << n;
  }
  const std::array<std::uint8_t, 5>& f = utl::Tea_t::kFiller;
  struct Case {
    const char* name;
    Bytes layout;
    std::optional<Bytes> plain;  // none: refused
  };
  const Case cases[] = {
      {"the writer's own filler", {1, 2, 3, 4, f[0], f[1], f[2], 4}, Bytes{1, 2, 3, 4}},
      {"zero filler", {1, 2, 3, 4, 0, 0, 0, 4}, Bytes{1, 2, 3, 4}},
      {"other filler", {1, 0xEE, 0x01, 0x7F, 0x80, 0xFF, 0x00, 7}, Bytes{1}},
      {"a whole block of padding", {9, 9, 9, 9, 9, 9, 9, 8}, Bytes{}},
      {"count of 0", {1, 2, 3, 4, 5, 6, 7, 0}, std::nullopt},
      {"count of 9", {1, 2, 3, 4, 5, 6, 7, 9}, std::nullopt},
      {"count of 255", {1, 2, 3, 4, 5, 6, 7, 0xFF}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = encipherRaw(c.layout, kCountingKey, 0x3C);
    EXPECT_EQ(cipher.DecryptChecked(bytes.data(), bytes.size()), c.plain);
  }
  for (const std::size_t length : {0u, 7u, 12u}) {
    const Bytes bytes = countingBytes(length);
    EXPECT_FALSE(cipher.DecryptChecked(bytes.data(), bytes.size())) << length;
  }
}

TEST(teaCipher, MalformedInputDeciphersToNothing) {
  utl::Tea_t cipher(kCountingKey, 0x11);
  for (const std::size_t length : {0u, 1u, 7u, 12u, 15u, 17u}) {
    const Bytes bytes = countingBytes(length);
    EXPECT_TRUE(cipher.Decrypt(bytes.data(), bytes.size()).empty()) << length;
  }
  // A whole block whose deciphered last byte is 9 names more padding than a block holds. Built
  // by hand with chaining value 0: the bytes 11 11 00 00 00 00 00 09, whitened, enciphered.
  const Bytes wanted{0x11, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09};
  Bytes whitened(8);
  whitened[0] = wanted[0];
  for (std::size_t i = 1; i < 8; ++i) whitened[i] = std::uint8_t(wanted[i] ^ whitened[i - 1]);
  std::uint32_t y = wordAt(whitened, 0), z = wordAt(whitened, 4);
  utl::Tea_t::EncipherBlock(y, z, kCountingKey);
  const Bytes block = blockBytes(y, z);
  utl::Tea_t plainChain(kCountingKey, 0);
  EXPECT_TRUE(plainChain.Decrypt(block.data(), block.size()).empty());
}

TEST(teaCipher, WhiteningCarriesAChangeIntoEveryLaterBlock) {
  utl::Tea_t cipher(kCountingKey, 0x42);
  Bytes plain = countingBytes(30);
  const Bytes before = cipher.Encrypt(plain.data(), plain.size());
  plain[10] ^= 0x01;  // second block
  const Bytes after = cipher.Encrypt(plain.data(), plain.size());
  ASSERT_EQ(before.size(), 32u);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 8, after.begin()));  // first block untouched
  for (std::size_t block = 1; block < 4; ++block)
    EXPECT_FALSE(std::equal(before.begin() + 8 * block, before.begin() + 8 * block + 8, after.begin() + 8 * block))
        << block;
}

TEST(teaCipher, EachDeviceHasItsOwnFixedKey) {
  // Files already on devices are read with this key: the derivation must never change.
  const utl::ProvisioningKey key = utl::provisioningKeyForUnit(3905691234u);
  const utl::Tea_t::Key pinned{0x9C22E8EBu, 0x3FB8E670u, 0x752C47A1u, 0x3CAAE5AAu};
  EXPECT_EQ(key.key, pinned);
  EXPECT_EQ(key.chainingValue, 0x30u);
  EXPECT_LE(utl::provisioningKeyForUnit(1).chainingValue, 0xFFu);

  const QByteArray plain("stored networks");
  const QByteArray enciphered = utl::encipherProvisioningData(plain, 3905691234u);
  EXPECT_EQ(enciphered.size(), 16);
  EXPECT_EQ(utl::decipherProvisioningData(enciphered, 3905691234u), plain);
  EXPECT_NE(utl::decipherProvisioningData(enciphered, 3905691235u), plain);
  EXPECT_NE(utl::encipherProvisioningData(plain, 1), utl::encipherProvisioningData(plain, 2));
}

}  // namespace
