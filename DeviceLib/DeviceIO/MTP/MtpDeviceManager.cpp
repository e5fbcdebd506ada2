#include "DeviceLib/DeviceIO/MTP/MtpDeviceManager.h"

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/Detection/UdevSource.h"
#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "platform/Log.h"
#include "usb-io/LibusbBackend.h"
#include "usb-io/SocketUsbBackend.h"

#include <QSet>
#include <chrono>
#include <thread>

namespace {
std::mutex gSharedMutex;
std::shared_ptr<MtpDeviceManager> gShared;
constexpr int kOpenAttempts = 4;
}  // namespace

std::shared_ptr<MtpDeviceManager> MtpDeviceManager::sharedManager() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<MtpDeviceManager>();
  return gShared;
}

void MtpDeviceManager::setSharedManager(std::shared_ptr<MtpDeviceManager> manager) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(manager);
}

QString MtpDeviceManager::normalizedSerial(const QString& serial) { return serial.trimmed().toUpper(); }

MtpDeviceManager::MtpDeviceManager(std::shared_ptr<UsbBackend> backend)
    : mBackend(std::move(backend)),
      mSleep([](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }) {}

MtpDeviceManager::~MtpDeviceManager() = default;

void MtpDeviceManager::setSleep(std::function<void(int)> sleep) {
  std::lock_guard lock(mLock);
  mSleep = std::move(sleep);
}

void MtpDeviceManager::setTimeouts(ptp::Timeouts timeouts) {
  std::lock_guard lock(mLock);
  mTimeouts = timeouts;
}

std::shared_ptr<UsbBackend> MtpDeviceManager::backend() {
  if (!mBackend) {
    const QString socket = UdevSource::simulatedDevicesSocket();
    if (!socket.isEmpty()) mBackend = std::make_shared<SocketUsbBackend>(socket.toStdString());
    else mBackend = LibusbBackend::Create(USBDodozeDeviceFinderUtils::dodozeVendorId());
    if (!mBackend) DLOG_ERROR("MtpDeviceManager - libusb could not start: no MTP device can be reached");
  }
  return mBackend;
}

std::optional<QList<UsbDeviceRecord>> MtpDeviceManager::getRawDevices(Error* error) {
  std::lock_guard lock(mLock);
  const auto usb = backend();
  if (!usb) {
    const Error failure = mtpError(kMtpErrorConnecting, QStringLiteral("Error connection to MTP device"));
    if (error) *error = failure;
    else DLOG_ERROR("{}", failure.localizedDescription());
    return std::nullopt;
  }
  QList<UsbDeviceRecord> out;
  const quint16 vendor = USBDodozeDeviceFinderUtils::dodozeVendorId();
  for (const UsbDeviceRecord& record : usb->ListDevices()) {
    if (record.vendorId == vendor && USBDodozeDeviceFinderUtils::usbTypeForProductId(record.productId) == kUsbTypeMtp)
      out.append(record);
  }
  if (out.isEmpty()) {
    const Error failure = mtpError(kMtpErrorNoDeviceAttached, QStringLiteral("No MTP devices found"));
    if (error) *error = failure;
    else DLOG_ERROR("{}", failure.localizedDescription());
    return std::nullopt;
  }
  return out;
}

std::unique_ptr<mtp::Device> MtpDeviceManager::openDevice(const QString& serialNumber, Error* error) {
  std::lock_guard lock(mLock);
  const QString wanted = normalizedSerial(serialNumber);
  std::optional<Error> lastDetection;
  for (int attempts = 0; attempts < kOpenAttempts;) {
    Error detection;
    const auto devices = getRawDevices(&detection);
    lastDetection.reset();
    if (!devices) {
      DLOG_ERROR("Failed to get raw devices. {}", detection);
      lastDetection = detection;
    } else {
      for (const UsbDeviceRecord& record : *devices) {
        // The serial udev (or the device) gives, without opening any other device.
        if (normalizedSerial(QString::fromStdString(record.serial)) != wanted) continue;
        mtp::ErrorEntry why;
        mtp::Device::Options options;
        options.timeouts = mTimeouts;
        if (auto device = mtp::Device::Open(*backend(), record, &why, options)) return device;
        const Error failure = mtpError(qint64(why.number), QString::fromStdString(why.text));
        DLOG_WARN("Unable to open raw MTP device: {}", failure.localizedDescription());
        // A device another program holds stays held: no wait changes that.
        if (why.number == mtp::ErrorNumber::Connecting) {
          failure.assignTo(error);
          return nullptr;
        }
      }
    }
    ++attempts;
    mSleep(attempts);
    if (attempts >= kOpenAttempts) DLOG_ERROR("Failed to get raw device after {} attempts.", kOpenAttempts);
  }
  if (lastDetection) lastDetection->assignTo(error);
  return nullptr;
}

MtpDeviceConnectionPtr MtpDeviceManager::openDeviceWithSerialNumber(const QString& serialNumber, Error* error) {
  std::lock_guard lock(mLock);
  const QString serial = normalizedSerial(serialNumber);
  std::shared_ptr<StandardMtpDeviceConnection> session = mLocalMountedDevices.value(serial).lock();
  if (!session) {
    auto mountPoint = std::make_shared<MtpMountPoint>(serial);
    Error openError;
    std::unique_ptr<mtp::Device> handle = openDevice(serial, &openError);
    if (!handle) {
      if (!openError.domain().isEmpty()) {
        DLOG_ERROR("MtpDeviceManager - openDeviceWithSerialNumber - Failed to open device session: {}", openError);
        openError.assignTo(error);
      } else {
        DLOG_ERROR("MtpDeviceManager - openDeviceWithSerialNumber - Failed to open device session.");
        mtpError(kMtpErrorNoDeviceAttached, QStringLiteral("No MTP devices found")).assignTo(error);
      }
      return nullptr;
    }
    session = StandardMtpDeviceConnection::initWithMountPoint(mountPoint, std::move(handle));
    if (!session) {
      mtpError(kMtpErrorGeneral, QStringLiteral("The MTP device %1 does not tell who it is").arg(serial))
          .assignTo(error);
      return nullptr;
    }
    mLocalMountedDevices.insert(serial, session);
  }
  return std::make_shared<ReferencedMtpDeviceConnection>(session);
}

std::optional<DodozeMountedDevice> MtpDeviceManager::getMountedDevice(const QString& serialNumber) {
  std::lock_guard lock(mLock);
  const MtpDeviceConnectionPtr connection = openDeviceWithSerialNumber(serialNumber);
  if (!connection) return std::nullopt;
  return DodozeMountedDevice::initWithUnitId(connection->unitID(), connection->model(), connection->mountPoint(),
                                             connection->softwarePartNumber());
}

QList<std::shared_ptr<MtpMountPoint>> MtpDeviceManager::getMtpMountPoints() {
  std::lock_guard lock(mLock);
  QSet<QString> serials;
  if (const auto devices = getRawDevices(nullptr)) {
    for (const UsbDeviceRecord& record : *devices) {
      const QString serial = normalizedSerial(QString::fromStdString(record.serial));
      if (!serial.isEmpty()) serials.insert(serial);
    }
  }
  for (auto it = mLocalMountedDevices.cbegin(); it != mLocalMountedDevices.cend(); ++it) serials.insert(it.key());
  QList<std::shared_ptr<MtpMountPoint>> out;
  for (const QString& serial : std::as_const(serials)) out.append(mountPointForSerial(serial));
  return out;
}

std::shared_ptr<MtpMountPoint> MtpDeviceManager::mountPointForSerial(const QString& serialNumber) {
  std::lock_guard lock(mLock);
  const QString serial = normalizedSerial(serialNumber);
  if (const auto session = mLocalMountedDevices.value(serial).lock())
    return std::static_pointer_cast<MtpMountPoint>(session->mountPoint());
  return std::make_shared<MtpMountPoint>(serial);
}

QHash<QString, bool> MtpDeviceManager::mountedDevices() const {
  std::lock_guard lock(mLock);
  QHash<QString, bool> out;
  for (auto it = mLocalMountedDevices.cbegin(); it != mLocalMountedDevices.cend(); ++it)
    out.insert(it.key(), !it.value().expired());
  return out;
}
