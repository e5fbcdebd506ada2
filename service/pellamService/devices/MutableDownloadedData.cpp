#include "service/pellamService/devices/MutableDownloadedData.h"

MutableDownloadedData::~MutableDownloadedData() = default;

#define DOWNLOADED_ACCESSORS(Type, getter, setter, field) \
  Type MutableDownloadedData::getter() const {            \
    std::lock_guard lock(mRecordMutex);                   \
    return mDownloaded.field;                             \
  }                                                       \
  void MutableDownloadedData::setter(const Type& value) { \
    std::lock_guard lock(mRecordMutex);                   \
    mDownloaded.field = value;                            \
  }

DOWNLOADED_ACCESSORS(QString, imagePath, setImagePath, imagePath)
DOWNLOADED_ACCESSORS(QString, serialNumber, setSerialNumber, serialNumber)
DOWNLOADED_ACCESSORS(std::optional<Capabilities>, capabilities, setCapabilities, capabilities)
DOWNLOADED_ACCESSORS(QList<Hyperlink>, manuals, setManuals, manuals)
DOWNLOADED_ACCESSORS(QString, faqUrl, setFaqUrl, faqUrl)
DOWNLOADED_ACCESSORS(QString, model, setModel, model)
DOWNLOADED_ACCESSORS(QDateTime, unitDisplayInfoExpiration, setUnitDisplayInfoExpiration, unitDisplayInfoExpiration)
#undef DOWNLOADED_ACCESSORS

#define DOWNLOADED_SCALAR(Type, getter, setter, field) \
  Type MutableDownloadedData::getter() const {         \
    std::lock_guard lock(mRecordMutex);                \
    return mDownloaded.field;                          \
  }                                                    \
  void MutableDownloadedData::setter(Type value) {     \
    std::lock_guard lock(mRecordMutex);                \
    mDownloaded.field = value;                         \
  }

DOWNLOADED_SCALAR(qint32, externalMediaType, setExternalMediaType, externalMediaType)
DOWNLOADED_SCALAR(qint32, mapStorageLocation, setMapStorageLocation, mapStorageLocation)
DOWNLOADED_SCALAR(bool, isDualFitnessWellness, setIsDualFitnessWellness, isDualFitnessWellness)
DOWNLOADED_SCALAR(bool, needsUpdateTxt, setNeedsUpdateTxt, needsUpdateTxt)
#undef DOWNLOADED_SCALAR

bool MutableDownloadedData::isSupportedByKinexa() const {
  std::lock_guard lock(mRecordMutex);
  if (mDownloaded.supportedByKinexa) return *mDownloaded.supportedByKinexa;
  return mDownloaded.capabilities && mDownloaded.capabilities->supportsKinexa();
}

void MutableDownloadedData::setIsSupportedByKinexa(bool supported) {
  std::lock_guard lock(mRecordMutex);
  mDownloaded.supportedByKinexa = supported;
}

bool MutableDownloadedData::isSupportedByKinexaSet() const {
  std::lock_guard lock(mRecordMutex);
  return mDownloaded.supportedByKinexa.has_value();
}

MutableDownloadedData::DownloadedFields MutableDownloadedData::downloadedFields() const {
  std::lock_guard lock(mRecordMutex);
  return mDownloaded;
}

void MutableDownloadedData::updateDownloadedData(const MutableDownloadedData& source) {
  if (&source == this) return;
  const DownloadedFields from = source.downloadedFields();
  const bool supported = source.isSupportedByKinexa();
  std::lock_guard lock(mRecordMutex);
  mDownloaded.imagePath = from.imagePath;
  mDownloaded.serialNumber = from.serialNumber;
  mDownloaded.externalMediaType = from.externalMediaType;
  mDownloaded.mapStorageLocation = from.mapStorageLocation;
  mDownloaded.manuals = from.manuals;
  mDownloaded.faqUrl = from.faqUrl;
  mDownloaded.supportedByKinexa = supported;
  mDownloaded.isDualFitnessWellness = from.isDualFitnessWellness;
  mDownloaded.unitDisplayInfoExpiration = from.unitDisplayInfoExpiration;
  mDownloaded.capabilities = from.capabilities;
  mDownloaded.needsUpdateTxt = from.needsUpdateTxt;
  if (mDownloaded.model.isEmpty()) mDownloaded.model = from.model;
}

qint32 MutableDownloadedData::mountType() const {
  const MountPointPtr mp = mountPoint();
  return mp ? mp->mountType() : -1;
}

bool MutableDownloadedData::isMountPointConnected() const {
  const MountPointPtr mp = mountPoint();
  return mp && mp->connected();
}

QString MutableDownloadedData::volumePath() const {
  const MountPointPtr mp = mountPoint();
  return mp ? mp->volumePath() : QString();
}
