#include "DeviceLib/DeviceIO/MountPoint.h"

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "UtilLib/DateAdditions.h"
#include "ipc-coder/IPCCoder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <atomic>

MountPoint::~MountPoint() = default;
DodozeModeMountPoint::~DodozeModeMountPoint() = default;

QString MountPoint::volumePath() const {
  const auto url = volume();
  return url ? url->toLocalFile() : QString();
}

bool sameMountPoint(const MountPointPtr& a, const MountPointPtr& b) {
  if (!a || !b) return false;
  return a == b || a->isEqual(*b);
}

QUrl volumeUrlForPath(const QString& path) {
  QString clean = QDir::cleanPath(path);
  return QUrl::fromLocalFile(clean);
}

namespace {

struct MountPointClass {
  QMetaType type;
  MountPointPtr (*make)(const QVariant& value);
};

template <typename T>
MountPointClass classEntry() {
  return {QMetaType::fromType<T>(),
          [](const QVariant& v) -> MountPointPtr { return std::make_shared<T>(v.value<T>()); }};
}

const QList<MountPointClass>& mountPointClasses() {
  static const QList<MountPointClass> classes = [] {
    auto& registry = CoderRegistry::shared();
    registry.registerClass<MassStorageMountPoint>();
    registry.registerClass<DodozeSdMountPoint>();
    registry.registerClass<USBDodozeModeMountPoint>();
    registry.registerClass<MtpMountPoint>();
    registry.registerClass<ANTFSMountPoint>();
    registry.registerClass<AntDodozeModeMountPoint>();
    return QList<MountPointClass>{classEntry<MassStorageMountPoint>(),   classEntry<DodozeSdMountPoint>(),
                                  classEntry<USBDodozeModeMountPoint>(), classEntry<MtpMountPoint>(),
                                  classEntry<ANTFSMountPoint>(),         classEntry<AntDodozeModeMountPoint>()};
  }();
  return classes;
}

size_t mixHash(qint32 mountType, size_t valueHash) { return 961 + 31 * size_t(mountType) + valueHash; }

std::atomic<USBDodozeModeMountPoint::UnitIdReader> gUnitIdReader{nullptr};

}  // namespace

void encodeMountPoint(Coder& coder, const MountPointPtr& mountPoint) {
  mountPointClasses();
  if (!mountPoint) {
    coder.encodeNil();
    return;
  }
  mountPoint->encodeObject(coder);
}

MountPointPtr decodeMountPoint(Decoder& decoder) {
  const auto& classes = mountPointClasses();
  const QVariant value = decoder.decodeObject();
  if (!value.isValid()) return nullptr;
  for (const auto& entry : classes) {
    if (value.metaType() == entry.type) return entry.make(value);
  }
  decoder.fail(QStringLiteral("An object that is no mount point where a mount point is needed"));
  return nullptr;
}

// MassStorageMountPoint

MassStorageMountPoint::MassStorageMountPoint(const QUrl& volume)
    : mVolume(volumeUrlForPath(volume.toLocalFile())),
      mIdentity(VolumeIdentity::ofPath(mVolume->toLocalFile()).value_or(VolumeIdentity())) {
  mConnected = mIdentity.valid();
}

MassStorageMountPoint::MassStorageMountPoint(const DetectedVolume& volume)
    : mVolume(volumeUrlForPath(volume.path)),
      mConnected(volume.identity.valid() && !volume.identity.left),
      mIdentity(volume.identity) {}

DetectedVolume MassStorageMountPoint::detectedVolume() const {
  return mVolume ? DetectedVolume{mVolume->toLocalFile(), mIdentity} : DetectedVolume{};
}

// StorageSlots

StorageSlots& StorageSlots::operator=(const StorageSlots& other) {
  if (this != &other) set(other.get());
  return *this;
}

std::optional<StorageLocations> StorageSlots::get() const {
  std::lock_guard lock(mMutex);
  return mLocations;
}

void StorageSlots::set(const std::optional<StorageLocations>& locations) {
  std::lock_guard lock(mMutex);
  mLocations = locations;
}

void StorageSlots::encode(Coder& coder) const {
  const auto locations = get();
  if (locations) coder.codeMap(*locations);
  else coder.encodeNil();
}

void StorageSlots::decode(Decoder& decoder) {
  if (!decoder.beginEntry()) return;
  if (decoder.peekCode() == coder_codes::kNil) {
    decoder.skipCode();
    return;
  }
  StorageLocations locations;
  decoder.codeMap(locations);
  set(locations);
}

MountPointPtr MassStorageMountPoint::disconnectedRepresentation() const {
  return std::make_shared<MassStorageMountPoint>();
}

bool MassStorageMountPoint::isEqual(const MountPoint& other) const {
  const auto* o = dynamic_cast<const MassStorageMountPoint*>(&other);
  if (!o || o->mountType() != mountType()) return false;
  // A mount point without a volume equals none, not even itself.
  return mVolume && o->mVolume && *mVolume == *o->mVolume;
}

size_t MassStorageMountPoint::hash() const { return mixHash(mountType(), mVolume ? qHash(*mVolume) : 0); }

QString MassStorageMountPoint::description() const {
  return QStringLiteral("MassStorageMountPoint %1%2")
      .arg(mVolume ? mVolume->toLocalFile() : QStringLiteral("(no volume)"),
           mConnected ? QString() : QStringLiteral(" (disconnected)"));
}

void MassStorageMountPoint::encodeObject(Coder& coder) const { coder.encodeRecord(*this); }

void MassStorageMountPoint::encodeWithCoder(Coder& coder) const {
  coder.encodeURLString(mVolume);
  coder.encodeBool(mConnected);
  mSlots.encode(coder);
}

MassStorageMountPoint MassStorageMountPoint::initWithCoder(Decoder& decoder) {
  MassStorageMountPoint out;
  const auto url = decoder.decodeURLString();
  if (url) out.mVolume = volumeUrlForPath(url->toLocalFile());
  out.mConnected = decoder.decodeBool();
  out.mSlots.decode(decoder);
  return out;
}

// DodozeSdMountPoint

DodozeSdMountPoint::DodozeSdMountPoint(const QUrl& volume)
    : mVolume(volumeUrlForPath(volume.toLocalFile())),
      mVolumePath(mVolume->toLocalFile()),
      mIdentity(VolumeIdentity::ofPath(mVolumePath).value_or(VolumeIdentity())) {
  mConnected = mIdentity.valid();
}

DetectedVolume DodozeSdMountPoint::detectedVolume() const {
  return mVolume ? DetectedVolume{mVolume->toLocalFile(), mIdentity} : DetectedVolume{};
}

bool DodozeSdMountPoint::isEqual(const MountPoint& other) const {
  const auto* o = dynamic_cast<const DodozeSdMountPoint*>(&other);
  if (!o || o->mountType() != mountType()) return false;
  return mVolume && o->mVolume && *mVolume == *o->mVolume;
}

size_t DodozeSdMountPoint::hash() const { return mixHash(mountType(), mVolume ? qHash(*mVolume) : 0); }

QString DodozeSdMountPoint::description() const {
  return QStringLiteral("DodozeSdMountPoint %1").arg(mVolume ? mVolume->toLocalFile() : QStringLiteral("(no volume)"));
}

void DodozeSdMountPoint::encodeObject(Coder& coder) const { coder.encodeRecord(*this); }

void DodozeSdMountPoint::encodeWithCoder(Coder& coder) const {
  coder.encodeURLString(mVolume);
  coder.encodeBool(mConnected);
}

DodozeSdMountPoint DodozeSdMountPoint::initWithCoder(Decoder& decoder) {
  DodozeSdMountPoint out;
  const auto url = decoder.decodeURLString();
  if (url) out.mVolume = volumeUrlForPath(url->toLocalFile());
  out.mConnected = decoder.decodeBool();
  return out;
}

// USBDodozeModeMountPoint

USBDodozeModeMountPoint::USBDodozeModeMountPoint(const USBRegistryInfo& info) : mInfo(info) {
  if (auto reader = gUnitIdReader.load()) mDeviceID = reader(info);
}

void USBDodozeModeMountPoint::setUnitIdReader(UnitIdReader reader) { gUnitIdReader.store(reader); }

MountPointPtr USBDodozeModeMountPoint::disconnectedRepresentation() const {
  auto out = std::make_shared<USBDodozeModeMountPoint>();
  out->mInfo = mInfo;
  return out;
}

bool USBDodozeModeMountPoint::isEqual(const MountPoint& other) const {
  const auto* o = dynamic_cast<const USBDodozeModeMountPoint*>(&other);
  return o && o->mountType() == mountType() && o->mInfo.ioId == mInfo.ioId;
}

size_t USBDodozeModeMountPoint::hash() const { return mixHash(mountType(), size_t(qHash(mInfo.ioId))); }

QString USBDodozeModeMountPoint::description() const {
  return QStringLiteral("USBDodozeModeMountPoint id %1 path %2 device %3")
      .arg(mInfo.ioId)
      .arg(mInfo.ioPath)
      .arg(mDeviceID);
}

void USBDodozeModeMountPoint::encodeObject(Coder& coder) const { coder.encodeRecord(*this); }

void USBDodozeModeMountPoint::encodeWithCoder(Coder& coder) const {
  coder.encodeUint64(mInfo.ioId);
  coder.encodeString(mInfo.ioPath);
  coder.encodeInt(mInfo.usbType);
  coder.encodeUInt32(mDeviceID);
}

USBDodozeModeMountPoint USBDodozeModeMountPoint::initWithCoder(Decoder& decoder) {
  USBDodozeModeMountPoint out;
  out.mInfo.ioId = decoder.decodeUint64();
  out.mInfo.ioPath = decoder.decodeString();
  out.mInfo.usbType = decoder.decodeInt();
  out.mDeviceID = decoder.decodeUInt32();
  return out;
}

// MtpMountPoint

MtpMountPoint::MtpMountPoint(const QString& serialNumber, bool connected)
    : mSerialNumber(serialNumber), mConnected(connected) {
  if (connected) mIdentifier = quint64(referenceDate().msecsTo(QDateTime::currentDateTimeUtc()));
}

MountPointPtr MtpMountPoint::disconnectedRepresentation() const {
  return std::make_shared<MtpMountPoint>(mSerialNumber, false);
}

bool MtpMountPoint::isEqual(const MountPoint& other) const {
  const auto* o = dynamic_cast<const MtpMountPoint*>(&other);
  return o && o->mountType() == mountType() && !mSerialNumber.isEmpty() && o->mSerialNumber == mSerialNumber;
}

size_t MtpMountPoint::hash() const { return mixHash(mountType(), size_t(qHash(mSerialNumber))); }

QString MtpMountPoint::description() const {
  return QStringLiteral("MtpMountPoint %1 (%2)").arg(mSerialNumber).arg(mIdentifier);
}

void MtpMountPoint::encodeObject(Coder& coder) const { coder.encodeRecord(*this); }

void MtpMountPoint::encodeWithCoder(Coder& coder) const {
  coder.encodeString(mSerialNumber);
  coder.encodeBool(mConnected);
  mSlots.encode(coder);
}

MtpMountPoint MtpMountPoint::initWithCoder(Decoder& decoder) {
  MtpMountPoint out;
  out.mSerialNumber = decoder.decodeString();
  out.mConnected = decoder.decodeBool();
  out.mSlots.decode(decoder);
  return out;
}
