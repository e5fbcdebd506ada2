#include "download-manager/DownloadManager/Util/FileMD5.h"

#include "platform/Crypto.h"

std::optional<QString> md5ForFileAtPath(const QString& path) {
  const QByteArray digest = platform::md5OfFile(path);
  if (digest.isEmpty()) return std::nullopt;
  return platform::toHex(digest);
}
