#include "core/device/DeviceRecords.h"

#include "ipc-coder/IPCCoder.h"

#include <QFile>

NetworkDeviceInfo NetworkDeviceInfo::fromClientDeviceInfo(const ClientDeviceInfo& info) {
  QByteArray image;
  QFile file(info.imagePath());
  if (!info.imagePath().isEmpty() && file.open(QIODevice::ReadOnly)) image = file.readAll();
  return NetworkDeviceInfo(info.unitID(), info.model(), image);
}

ClientDeviceInfo ClientDeviceInfo::fromCardInfo(quint32 unitID, const QString& name, const QString& graphicUrl,
                                                const QVariantMap& additionalInfo) {
  ClientDeviceInfo out;
  out.mUnitID = unitID;
  out.mModel = name;
  out.mImageUrl = graphicUrl;
  const qint32 segment = additionalInfo.value(QString::fromLatin1(kDodozeDeviceInfoMarketSegmentKey)).toInt();
  out.mCapabilities = Capabilities(segment, false, kMountTypeMassStorage);
  const QVariant serial = additionalInfo.value(QString::fromLatin1(kDodozeDeviceInfoSerialNumberKey));
  if (serial.isValid()) out.mSerialNumber = serial.toString();
  return out;
}

QString ImmutableBackup::description() const {
  QString text = QStringLiteral("ImmutableBackup {\n");
  text += QStringLiteral("  Date: %1\n").arg(mDate.toString(Qt::ISODate));
  text += QStringLiteral("  Base Directory: %1\n").arg(mBackupDirectory);
  text += QStringLiteral("  Files: {\n");
  for (const QString& file : mFiles) text += QStringLiteral("    %1,\n").arg(file);
  text += QStringLiteral("  }\n}");
  return text;
}

bool operator==(const ClientDeviceInfo& a, const ClientDeviceInfo& b) { return encodedRecord(a) == encodedRecord(b); }
