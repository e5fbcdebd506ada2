#include "core/device/ClientDevice.h"

#include "UtilLib/SafeXML.h"
#include "core/device/SoftwareVersion.h"

#include <QReadWriteLock>
#include <algorithm>
#include <cmath>

namespace {

struct ExcludedParts {
  QReadWriteLock lock;
  QSet<QString> partNumbers;
};

ExcludedParts& excludedParts() {
  static ExcludedParts parts;
  return parts;
}

const char* const kZantrioDataTypes[] = {"ZantrioWatchFaces", "ZantrioDataFields", "ZantrioWatchApps", "ZantrioWidgets",
                                         "ZantrioAudioContentApps"};
const char* const kAsrDataTypes[] = {"ASR", "ASR2", "OSAE_ASR", "OSPOI_ASR", "Foursquare_ASR2", "Foursquare_OSPOI_ASR"};
const char* const kMediaDataTypes[] = {"MEDIA_PODCAST", "MEDIA_PLAYLIST", "MEDIA_TRACK", "MEDIA_AUDIOBOOK"};

}  // namespace

const UpdateFilesByPart& ClientDevice::partToUpdateFiles() const {
  static const UpdateFilesByPart kNone;
  return kNone;
}

QString ClientDevice::formattedSoftwareVersion() const {
  const QString& version = mFields.softwareVersion;
  if (version.isNull()) return QStringLiteral("0.0");
  return software_version::display(version);
}

namespace {

bool isDigitsOnly(const QString& version) {
  return version.size() >= 3 && std::all_of(version.begin(), version.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

QString software_version::display(const QString& version) {
  if (!isDigitsOnly(version)) return version;
  return version.left(version.size() - 2) + QLatin1Char('.') + version.right(2);
}

double software_version::hundredths(const QString& version) {
  if (isDigitsOnly(version)) return version.toDouble();
  return std::round(version.toDouble() * 100.0);
}

bool ClientDevice::isWifiDevice() const {
  return listsDataType("WiFiConfiguration") && marketSegment() != kMarketSegmentKidSmartwatch;
}

int ClientDevice::compare(const ClientDevice& other) const { return mFields.name.compare(other.mFields.name); }

QString ClientDevice::debugDescription() const {
  return QStringLiteral("ClientDevice [%1] [%2] [Connected: %3]")
      .arg(mFields.unitID)
      .arg(mFields.model, mFields.connected ? QStringLiteral("YES") : QStringLiteral("NO"));
}

bool ClientDevice::isBackupFeatureAvailable() const {
  if (!mFields.capabilities || !mFields.capabilities->supportsBackupAndTransfer(*this)) return false;
  return !backupExcludedPartNumbers().contains(mFields.softwarePartNumber);
}

bool ClientDevice::supportsZantrioApps() const {
  if (marketSegment() == kMarketSegmentKidSmartwatch) return false;
  return std::any_of(std::begin(kZantrioDataTypes), std::end(kZantrioDataTypes),
                     [&](const char* name) { return listsDataType(name); });
}

bool ClientDevice::canRestart() const {
  return mFields.mountType != kMountTypeDodozeModeUSB && mFields.mountType != kMountTypeDodozeModeANT &&
         mFields.mountType != kMountTypeAntFS;
}

QStringList ClientDevice::asrDataTypes() const {
  QStringList out;
  for (const char* name : kAsrDataTypes) {
    if (listsDataType(name)) out.append(QString::fromLatin1(name));
  }
  return out;
}

bool ClientDevice::supportsSafetyCamera() const { return listsDataType("Safety_Cameras_PROM_Provider_1"); }

int ClientDevice::supportedDLCCategories() const {
  int categories = 0;
  const qint32 segment = marketSegment();
  if ((segment == kMarketSegmentAutomotive || segment == kMarketSegmentAutomotiveWorldWide ||
       segment == kMarketSegmentAviation) &&
      (listsDataType("Voices") || listsDataType("Vehicle"))) {
    categories += kDLCVoiceAndVehicle;
  }
  if (supportsSafetyCamera()) categories += kDLCSafetyCameras;
  return categories;
}

std::optional<QStringList> ClientDevice::supportedMediaFileTypes() const {
  if (!mFields.capabilities || !mFields.capabilities->supportsMusicManagement(*this)) return std::nullopt;
  QStringList extensions;
  for (const char* name : kMediaDataTypes) {
    const auto it = mFields.nameToDataTypes.constFind(QLatin1String(name));
    if (it == mFields.nameToDataTypes.constEnd()) continue;
    for (const DeviceDataType& file : it->files()) {
      if (!extensions.contains(file.fileExtension())) extensions.append(file.fileExtension());
    }
  }
  return extensions;
}

QString ClientDevice::getNode(const QString& name) const {
  if (mFields.dodozeDeviceXML.isEmpty()) return {};
  const XmlDocument document = parseSafeXML(mFields.dodozeDeviceXML.toUtf8());
  if (!document) return {};
  // Extensions in the document's default namespace match too.
  const auto matches =
      selectNodes(document.get(), "//*[local-name()='Extensions']/*[local-name()='OEMDeviceExtension']");
  if (matches.isEmpty()) return {};
  const QByteArray wanted = name.toUtf8();
  for (const xmlNode* child : childElements(matches.first())) {
    if (wanted == reinterpret_cast<const char*>(child->name)) return xmlStringValue(child);
  }
  return {};
}

QSet<QString> ClientDevice::backupExcludedPartNumbers() {
  QReadLocker lock(&excludedParts().lock);
  return excludedParts().partNumbers;
}

void ClientDevice::setBackupExcludedPartNumbers(const QSet<QString>& partNumbers) {
  QWriteLocker lock(&excludedParts().lock);
  excludedParts().partNumbers = partNumbers;
}
