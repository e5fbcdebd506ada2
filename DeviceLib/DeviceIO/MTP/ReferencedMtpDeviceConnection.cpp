#include "DeviceLib/DeviceIO/MTP/MtpDeviceConnection.h"

ReferencedMtpDeviceConnection::ReferencedMtpDeviceConnection(std::shared_ptr<StandardMtpDeviceConnection> device)
    : mStandardDevice(device),
      mUnitID(device ? device->unitID() : 0),
      mModel(device ? device->model() : QString()),
      mSoftwarePartNumber(device ? device->softwarePartNumber() : QString()),
      mMountPoint(device ? device->mountPoint() : nullptr),
      mDodozeDeviceXml(device ? device->dodozeDeviceXml() : QByteArray()) {}

ReferencedMtpDeviceConnection::~ReferencedMtpDeviceConnection() = default;

std::shared_ptr<StandardMtpDeviceConnection> ReferencedMtpDeviceConnection::standardDevice() const {
  std::lock_guard lock(mMutex);
  return mStandardDevice;
}

void ReferencedMtpDeviceConnection::setStandardDevice(std::shared_ptr<StandardMtpDeviceConnection> device) {
  std::lock_guard lock(mMutex);
  mStandardDevice = std::move(device);
}

void ReferencedMtpDeviceConnection::close() { setStandardDevice(nullptr); }

std::recursive_mutex& ReferencedMtpDeviceConnection::lock() {
  const auto device = standardDevice();
  return device ? device->lock() : mClosedLock;
}

// Every other operation goes to the session while the wrapper refers to one.
#define FORWARD(call, fallback)           \
  do {                                    \
    const auto device = standardDevice(); \
    if (!device) return fallback;         \
    return device->call;                  \
  } while (false)

void ReferencedMtpDeviceConnection::refreshSD() {
  if (const auto device = standardDevice()) device->refreshSD();
}
bool ReferencedMtpDeviceConnection::setUTCTimeWithLocalOffset() { FORWARD(setUTCTimeWithLocalOffset(), false); }
QString ReferencedMtpDeviceConnection::getMtpVersion() { FORWARD(getMtpVersion(), QString()); }
quint64 ReferencedMtpDeviceConnection::totalInternalCapacity(Error* e) { FORWARD(totalInternalCapacity(e), 0); }
quint64 ReferencedMtpDeviceConnection::totalSDCapacity(Error* e) { FORWARD(totalSDCapacity(e), 0); }
quint64 ReferencedMtpDeviceConnection::totalMediaCapacity(Error* e) { FORWARD(totalMediaCapacity(e), 0); }
quint64 ReferencedMtpDeviceConnection::freeInternalSpace(Error* e) { FORWARD(freeInternalSpace(e), 0); }
quint64 ReferencedMtpDeviceConnection::freeSDSpace(Error* e) { FORWARD(freeSDSpace(e), 0); }
quint64 ReferencedMtpDeviceConnection::freeMediaSpace(Error* e) { FORWARD(freeMediaSpace(e), 0); }
QVariantMap ReferencedMtpDeviceConnection::getFileAttributesAtPath(const QString& path, quint64 location) {
  FORWARD(getFileAttributesAtPath(path, location), QVariantMap());
}
quint64 ReferencedMtpDeviceConnection::fileSize(const QString& path, quint64 location, Error* e) {
  FORWARD(fileSize(path, location, e), 0);
}
std::optional<QStringList> ReferencedMtpDeviceConnection::enumerate(const QString& path, quint64 location,
                                                                    bool includeFiles, bool recursive, Error* e) {
  FORWARD(enumerate(path, location, includeFiles, recursive, e), std::nullopt);
}
bool ReferencedMtpDeviceConnection::nodeExists(const QString& path, quint64 location, qint64 type) {
  FORWARD(nodeExists(path, location, type), false);
}
bool ReferencedMtpDeviceConnection::deleteNode(const QString& path, qint64 type, quint64 location, Error* e) {
  FORWARD(deleteNode(path, type, location, e), false);
}
std::optional<QByteArray> ReferencedMtpDeviceConnection::readFile(const QString& path, quint64 location, Error* e) {
  FORWARD(readFile(path, location, e), std::nullopt);
}
bool ReferencedMtpDeviceConnection::transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress,
                                                  Error* e) {
  FORWARD(transferFiles(objects, progress, e), false);
}
std::optional<QString> ReferencedMtpDeviceConnection::md5(const QString& path, quint64 location, Error* e) {
  FORWARD(md5(path, location, e), std::nullopt);
}
std::optional<QByteArray> ReferencedMtpDeviceConnection::readDodozeDeviceXml(Error* e) {
  FORWARD(readDodozeDeviceXml(e), std::nullopt);
}
QStringList ReferencedMtpDeviceConnection::getAllPlaylistPaths(Error* e) {
  FORWARD(getAllPlaylistPaths(e), QStringList());
}
std::optional<QImage> ReferencedMtpDeviceConnection::getAlbumArtForTrack(const QString& path) {
  FORWARD(getAlbumArtForTrack(path), std::nullopt);
}
std::shared_ptr<MtpTrack> ReferencedMtpDeviceConnection::getTrackAtPath(const QString& path) {
  FORWARD(getTrackAtPath(path), nullptr);
}
QList<std::shared_ptr<MtpTrack>> ReferencedMtpDeviceConnection::getAllTracks() { FORWARD(getAllTracks(), {}); }
QString ReferencedMtpDeviceConnection::getMediaPodcastsPath() { FORWARD(getMediaPodcastsPath(), QString()); }
QString ReferencedMtpDeviceConnection::getMediaAudiobooksPath() { FORWARD(getMediaAudiobooksPath(), QString()); }
QString ReferencedMtpDeviceConnection::getMediaPlaylistsPath() { FORWARD(getMediaPlaylistsPath(), QString()); }
QString ReferencedMtpDeviceConnection::getMediaTracksPath() { FORWARD(getMediaTracksPath(), QString()); }
quint64 ReferencedMtpDeviceConnection::mediaCapacityUsed() { FORWARD(mediaCapacityUsed(), 0); }

#undef FORWARD
