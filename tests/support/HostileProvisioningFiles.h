#pragma once
// Wi-Fi and sign-in set-up files a device could leave that must not read: a good file of the
// test's making cut short, enciphered for another unit, or replaced by random bytes.

#include "core/util/ProvisioningCipher.h"

#include <QByteArray>
#include <QList>
#include <random>

namespace ostrel::test {

struct HostileFile {
  const char* name;
  QByteArray bytes;
};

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
  for (const qsizetype length : {8, 16, 64, 256}) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& byte : bytes) byte = char(random());
    out.append({"random bytes", bytes});
  }
  return out;
}

}  // namespace ostrel::test
