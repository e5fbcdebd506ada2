#include "DeviceFoundation/DataTypeContainer.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

QString directionName(qint32 direction) {
  switch (direction) {
    case kTransferDirectionInputOutput: return QStringLiteral("InputOutput");
    case kTransferDirectionInput: return QStringLiteral("Input");
    case kTransferDirectionOutput: return QStringLiteral("Output");
    default: return QStringLiteral("Unknown");
  }
}

bool isTrue(const QString& value) { return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

}  // namespace

std::optional<qint64> localeNumberValue(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QLocale locale = QLocale::system();
  bool ok = false;
  const qint64 integer = locale.toLongLong(trimmed, &ok);
  if (ok) return integer;
  const double real = locale.toDouble(trimmed, &ok);
  if (ok && real >= -9.2e18 && real <= 9.2e18) return qint64(real);
  return std::nullopt;
}

QString ExtensionDataType::description() const {
  QStringList lines;
  for (auto it = mItems.cbegin(); it != mItems.cend(); ++it)
    lines << QStringLiteral("    %1 = %2;").arg(it.key(), it.value());
  return QStringLiteral("Extension (%1):\n{\n%2\n}").arg(mName, lines.join(QLatin1Char('\n')));
}

QString DeviceDataType::description() const {
  return QStringLiteral("%1/%2.%3 (%4)%5")
      .arg(mFileBase, mFilePath, mFileExtension, directionName(mTransferDirection),
           mExtension ? mExtension->description() : QStringLiteral("(null)"));
}

bool DataTypeContainer::isMapDataType() const {
  static const QRegularExpression kPattern(QStringLiteral("^PreProgrammedMaps[0-9]?$"));
  return kPattern.match(mName).hasMatch();
}

bool DataTypeContainer::thirdPartyMapSupported() const {
  return isMapDataType() || mName.compare(QLatin1String("NMaps"), Qt::CaseInsensitive) == 0;
}

bool DataTypeContainer::thirdPartyDLCSupported() const {
  return mName.compare(QLatin1String("CustomPOI"), Qt::CaseInsensitive) == 0 ||
         mName.compare(QLatin1String("GPSData"), Qt::CaseInsensitive) == 0;
}

bool DataTypeContainer::anySupportDTLXExtension() const {
  return std::any_of(mFiles.cbegin(), mFiles.cend(), [](const DeviceDataType& f) { return f.supportsDTLXExtension(); });
}

bool DataTypeContainer::anySupportBackup() const {
  return std::any_of(mFiles.cbegin(), mFiles.cend(), [](const DeviceDataType& f) { return f.supportsBackup(); });
}

std::optional<DeviceDataType> DataTypeContainer::firstInput() const {
  for (const DeviceDataType& file : mFiles) {
    if (file.isInput()) return file;
  }
  return std::nullopt;
}

std::optional<DeviceDataType> DataTypeContainer::firstOutput() const {
  for (const DeviceDataType& file : mFiles) {
    if (file.isOutput()) return file;
  }
  return std::nullopt;
}

QString DataTypeContainer::extensionValue(const char* extension, const char* value) const {
  return mExtensions.value(QLatin1String(extension)).value(QLatin1String(value));
}

bool DataTypeContainer::canSilentlyDelete() const {
  return isTrue(extensionValue("SpaceLimits", "CanSilentlyDelete")) ||
         isTrue(extensionValue("SpaceLimits", "CanDelete"));
}

bool DataTypeContainer::canDelete() const { return isTrue(extensionValue("DataTypeExtensions", "CanDelete")); }

qint64 DataTypeContainer::allottedSpace() const {
  return localeNumberValue(extensionValue("DataTypeExtensions", "AllottedSpace")).value_or(0);
}

qint32 DataTypeContainer::maxFileCount() const {
  return qint32(localeNumberValue(extensionValue("DataTypeExtensions", "MaxFileCount")).value_or(0));
}

QString DataTypeContainer::description() const {
  QStringList parts;
  for (const DeviceDataType& file : mFiles) parts << file.description();
  return QStringLiteral("(\n    %1\n)").arg(parts.join(QStringLiteral(",\n    ")));
}
