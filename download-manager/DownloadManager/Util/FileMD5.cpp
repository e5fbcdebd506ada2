#include "download-manager/DownloadManager/Util/FileMD5.h"

#include "platform/Crypto.h"

#include <QFile>

std::optional<QString> md5ForFileAtPath(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
  platform::Digest digest(platform::Digest::Algorithm::MD5);
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    digest.update(buffer.constData(), n);
  }
  return platform::toHex(digest.finish());
}
