#pragma once
// Wi-Fi and sign-in set-up files as a device could leave them: good ones whose padding holds
// another writer's filler bytes (they must read), and ones that must not read: a good file of
// the test's making cut short, enciphered for another unit, or replaced by random bytes.

#include "core/util/ProvisioningCipher.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ostrel::test {

struct HostileFile {
  const char* name;
  QByteArray bytes;
};

// `plain` enciphered for `unit` the way every writer does, but with `filler(i)` as the i-th
// filler byte of the padding (the count byte after them as always).
template <typename Filler>
QByteArray encipherWithFiller(const QByteArray& plain, quint32 unit, Filler filler) {
  const utl::ProvisioningKey key = utl::provisioningKeyForUnit(unit);
  const auto chain = std::uint8_t(key.chainingValue);
  const std::size_t n = std::size_t(plain.size()), padded = utl::Tea_t::PaddedSize(n);
  std::vector<std::uint8_t> b(padded);
  std::copy(plain.begin(), plain.end(), b.begin());
  for (std::size_t i = n; i + 1 < padded; ++i) b[i] = filler(i - n);
  b[padded - 1] = std::uint8_t(padded - n);
  b[0] = std::uint8_t(b[0] + chain);
  for (std::size_t i = 1; i < padded; ++i) b[i] = std::uint8_t((b[i] ^ b[i - 1]) + chain);
  const auto word = [&](std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
  };
  for (std::size_t at = 0; at < padded; at += 8) {
    std::uint32_t y = word(at), z = word(at + 4);
    utl::Tea_t::EncipherBlock(y, z, key.key);
    for (int k = 0; k < 4; ++k) {
      b[at + std::size_t(k)] = std::uint8_t(y >> (8 * k));
      b[at + 4 + std::size_t(k)] = std::uint8_t(z >> (8 * k));
    }
  }
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// `plain` enciphered for `unit` with the filler of three writers: zeros, random bytes and this
// program's own. Each must read as `plain`.
inline QList<HostileFile> provisioningFilesOfOtherWriters(const QByteArray& plain, quint32 unit) {
  std::mt19937 random(unit ^ 0x5EEDu);
  return {
      {"zero filler", encipherWithFiller(plain, unit, [](std::size_t) { return std::uint8_t(0); })},
      {"random filler", encipherWithFiller(plain, unit, [&](std::size_t) { return std::uint8_t(random()); })},
      {"this program's filler", utl::encipherProvisioningData(plain, unit)},
  };
}

// `plain` is a message the reader accepts when enciphered for `unit`; it should be longer than
// one block, so that half of the file is still whole blocks.
inline QList<HostileFile> hostileProvisioningFiles(const QByteArray& plain, quint32 unit) {
  const QByteArray good = utl::encipherProvisioningData(plain, unit);
  QList<HostileFile> out{
      {"cut to 7 bytes", good.left(7)},
      {"cut in half", good.left(good.size() / 2 / 8 * 8)},
      {"last block missing", good.left(good.size() - 8)},
      {"enciphered for another unit", utl::encipherProvisioningData(plain, unit + 1)},
  };
  std::mt19937 random(unit);
  const auto randomBytes = [&](qsizetype length) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& byte : bytes) byte = char(random());
    return bytes;
  };
  for (const qsizetype length : {8, 16, 64, 256}) out.append({"random bytes", randomBytes(length)});
  // Most such files end in a padding count above 8; these are the rarer ones whose count is in
  // range, so that only what they decipher to tells them apart.
  const auto countInRange = [&](const QByteArray& bytes) {
    utl::Tea_t cipher = utl::provisioningCipherForUnit(unit);
    const auto plainBytes =
        cipher.DecryptChecked(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    return plainBytes && !plainBytes->empty();
  };
  // About one in 28 has its count in range; a few thousand tries find one for certain.
  constexpr int kTries = 5000;
  for (quint32 other = unit + 2; other < unit + 2 + kTries; ++other) {
    const QByteArray bytes = utl::encipherProvisioningData(plain, other);
    if (!countInRange(bytes)) continue;
    out.append({"enciphered for another unit, its count in range", bytes});
    break;
  }
  for (const qsizetype length : {16, 64}) {
    QByteArray bytes = randomBytes(length);
    for (int tries = 0; tries < kTries && !countInRange(bytes); ++tries) bytes = randomBytes(length);
    out.append({"random bytes, their count in range", bytes});
  }
  return out;
}

}  // namespace ostrel::test
