#pragma once
// Fetches a device or product picture whose address came from the web services. The address must be
// https (plain http only to a loopback host, as the local simulator is); the answer must be a
// PNG or JPEG picture (by its first bytes; a declared content type must be one of an image or
// plain bytes) of at most kMaxDeviceImageBytes, also after redirects. Blocks the calling
// thread, which must not be the main thread nor the request layer's network thread.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

class DeviceImageDownload {
 public:
  static constexpr qint64 kMaxDeviceImageBytes = 4 * 1024 * 1024;
  static constexpr double kTimeoutSeconds = 60.0;

  struct Image {
    QByteArray data;
    QString extension;  // "png" or "jpg"
  };

  // True for an https address, or http to a loopback host.
  static bool isAcceptableAddress(const QUrl& url);
  // "png" or "jpg" for the first bytes of a picture of those kinds, else null.
  static QString imageType(const QByteArray& data);

  // The picture, or nothing with the reason in `error`.
  static std::optional<Image> fetch(const QUrl& url, Error* error = nullptr, qint64 maxBytes = kMaxDeviceImageBytes);
};
