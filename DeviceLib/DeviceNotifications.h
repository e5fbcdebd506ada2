#pragma once
// Names and user-info keys of the in-process notifications of device detection. Each is the
// system's identifier prefix followed by the text shown.

#include "core/util/OstrelConstants.h"

#include <QString>

// "com.dodoze" + ".DeviceConnected": the prefix without its closing dot, then the text.
inline QString dodozeName(const char* dottedText) {
  QString prefix = QString::fromLatin1(kDodozeIdentifierPrefix);
  if (prefix.endsWith(QLatin1Char('.'))) prefix.chop(1);
  return prefix + QString::fromLatin1(dottedText);
}

namespace device_notifications {
inline QString deviceConnected() { return dodozeName(".DeviceConnected"); }
inline QString deviceDisconnected() { return dodozeName(".DeviceDisconnected"); }
inline QString nestrelConnected() { return dodozeName(".NestrelConnected"); }
inline QString nestrelDisconnected() { return dodozeName(".NestrelDisconnected"); }
inline QString unsupportedDeviceConnected() { return dodozeName(".UnsupportedDeviceConnected"); }
inline QString unsupportedDeviceDisconnected() { return dodozeName(".UnsupportedDeviceDisconnected"); }
inline QString sdCardConnected() { return dodozeName(".SdCardConnected"); }
inline QString sdCardDisconnected() { return dodozeName(".SdCardDisconnected"); }

// User-info keys.
inline QString mountedDeviceKey() { return dodozeName(".MountedDevice"); }
inline QString mountPointKey() { return dodozeName(".MountPoint"); }
inline QString mountedSdCardKey() { return dodozeName(".MountedDodozeSdCard"); }
inline const QString kIoIdKey = QStringLiteral("ioId");

// The objects of the posts.
inline QString detectorObject() { return dodozeName(".DeviceDetector"); }
inline QString sdCardDetectorObject() { return dodozeName(".UpdatableSdCardDetector"); }
}  // namespace device_notifications
