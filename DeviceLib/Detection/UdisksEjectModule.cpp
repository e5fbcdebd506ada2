// The UDisks2 eject module (UdisksEject.h).

#include "DeviceLib/Detection/UdisksEject.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QVariantMap>
#include <cctype>
#include <cstring>

namespace {

// The object path udisks2 gives a block device ("/dev/sdb1" -> ".../block_devices/sdb1").
QString udisksBlockPath(const QString& devicePath) {
  const QByteArray name = QFile::encodeName(QFileInfo(devicePath).fileName());
  QString out = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
  for (char c : name) {
    if (std::isalnum(uchar(c))) out.append(QLatin1Char(c));
    else out.append(QStringLiteral("_%1").arg(int(uchar(c)), 2, 16, QLatin1Char('0')));
  }
  return out;
}

void leaveNote(const QString& text, int kind, char* note, std::size_t noteSize, int* noteKind) {
  if (noteKind) *noteKind = kind;
  if (!note || noteSize == 0) return;
  const QByteArray bytes = text.toUtf8();
  const std::size_t length = std::min<std::size_t>(std::size_t(bytes.size()), noteSize - 1);
  std::memcpy(note, bytes.constData(), length);
  note[length] = 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ostrel_udisks_eject(const char* source, const char* path,
                                                                          char* note, std::size_t noteSize,
                                                                          int* noteKind) {
  leaveNote(QString(), OstrelEjectNoNote, note, noteSize, noteKind);
  const QString device = QString::fromUtf8(source ? source : "");
  const QString mountPath = QString::fromUtf8(path ? path : "");
  const QString service = QStringLiteral("org.freedesktop.UDisks2");
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || !device.startsWith(QLatin1String("/dev/"))) {
    leaveNote(QStringLiteral("Cannot eject %1: no system bus or no block device").arg(mountPath), OstrelEjectWarning,
              note, noteSize, noteKind);
    return 0;
  }
  const QString blockPath = udisksBlockPath(device);
  QDBusMessage unmount = QDBusMessage::createMethodCall(service, blockPath, service + QStringLiteral(".Filesystem"),
                                                        QStringLiteral("Unmount"));
  unmount << QVariantMap();
  const QDBusMessage unmountReply = bus.call(unmount, QDBus::Block, 30000);
  if (unmountReply.type() == QDBusMessage::ErrorMessage) {
    leaveNote(QStringLiteral("Unmounting %1 failed: %2").arg(mountPath, unmountReply.errorMessage()),
              OstrelEjectWarning, note, noteSize, noteKind);
    return 0;
  }
  QDBusMessage driveQuery = QDBusMessage::createMethodCall(
      service, blockPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  driveQuery << service + QStringLiteral(".Block") << QStringLiteral("Drive");
  const QDBusReply<QDBusVariant> drive = bus.call(driveQuery, QDBus::Block, 5000);
  if (!drive.isValid()) return 1;  // unmounted; nothing to power off
  const QString drivePath = qvariant_cast<QDBusObjectPath>(drive.value().variant()).path();
  if (drivePath.isEmpty() || drivePath == QLatin1String("/")) return 1;
  QDBusMessage powerOff = QDBusMessage::createMethodCall(service, drivePath, service + QStringLiteral(".Drive"),
                                                         QStringLiteral("PowerOff"));
  powerOff << QVariantMap();
  const QDBusMessage powerReply = bus.call(powerOff, QDBus::Block, 30000);
  if (powerReply.type() == QDBusMessage::ErrorMessage) {
    leaveNote(QStringLiteral("Powering off the drive of %1 failed: %2").arg(mountPath, powerReply.errorMessage()),
              OstrelEjectInfo, note, noteSize, noteKind);
  }
  return 1;
}
