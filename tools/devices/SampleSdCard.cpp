#include "SampleSdCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sample_sdcard {
namespace {

QByteArray signedCard(const char* serial) {
  QByteArray out("DZSD\x01\x00", 6);
  out.append(serial);
  // A stand-in for the maker's signature: bytes of every value, so nothing may treat the file as text.
  for (int i = 0; i < 48; ++i) out.append(char((i * 37 + 11) & 0xff));
  return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

QByteArray cardBytes() { return signedCard("CNEU-0001"); }
QByteArray unknownCardBytes() { return signedCard("XXXX-9999"); }

bool writeCardFolder(const QString& folder, const QByteArray& bytes) {
  QByteArray oldMap(int(kOldMapSize), '\0');
  for (int i = 0; i < oldMap.size(); ++i) oldMap[i] = char(i % 251);
  return writeFile(folder + QLatin1Char('/') + kCardFileName, bytes) &&
         writeFile(folder + QLatin1Char('/') + kOldMapPath, oldMap);
}

}  // namespace sample_sdcard
