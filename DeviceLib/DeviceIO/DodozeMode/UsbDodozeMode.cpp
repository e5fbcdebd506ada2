#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"

#include "BIN/BIN_Stream.h"
#include "DeviceLib/DeviceIO/DodozeMode/AntDodozeMode.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLinkImpl.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeProgress.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeUtil.h"
#include "IOA/IOA_Channel.h"
#include "IOU/IOU_RgnPkgSender.h"
#include "IOU/IOU_UsbLink.h"
#include "THR/THR_Object.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

using namespace dodoze_mode;

namespace {

// The USB link with the cancel source it is given: one that never asks to cancel, made before
// the link and gone after it.
struct NeverCancelled {
  thr::CancelRequestedFunctor_t cancel;
};
class OwnedUsbLink : private NeverCancelled, public iou::UsbLink_t {
 public:
  explicit OwnedUsbLink(const std::string& path)
      : iou::UsbLink_t(cancel, path, iou::UsbLink_t::eNoPacketChecking, iol::gcDefaultTimeout) {}
};

const QDateTime& dodozeEpoch() {
  static const QDateTime epoch(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc());
  return epoch;
}

quint32 dodozeSeconds(const QDateTime& date) {
  if (!date.isValid()) return 0;
  return quint32(qint64(dodozeEpoch().secsTo(date)));
}

void appendLe32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

}  // namespace

// ---- The link object.

UsbDodozeModeIoLink::UsbDodozeModeIoLink(quint32 unitId, QString ioPath)
    : DodozeModeIoLink(unitId), mIoPath(std::move(ioPath)) {}

std::unique_ptr<iol::Link_t> UsbDodozeModeIoLink::getIolLinkForPath(const QString& ioPath) {
  if (ioPath.isEmpty()) throw glo::InvalidInput_t(L"USB IO Path not specified", __FILE__, __LINE__);
  return std::make_unique<OwnedUsbLink>(ioPath.toUtf8().toStdString());
}

std::shared_ptr<UsbDodozeModeIoLink> UsbDodozeModeIoLink::initWithPath(const QString& ioPath) {
  DLOG_VERBOSE("New UsbDodozeModeIoLink");
  try {
    const std::unique_ptr<iol::Link_t> link = getIolLinkForPath(ioPath);
    quint32 unitId = 0;
    {
      ioa::Channel_t channel(*link);
      unitId = channel.GetUnitID();
    }
    return std::make_shared<UsbDodozeModeIoLink>(unitId, ioPath);
  } catch (const glo::Exception_t& e) {
    DLOG_ERROR("Error creating UsbDodozeModeIoLink at path:{}\n{} on line {}", ioPath,
               QString::fromStdWString(e.Message()), e.Line());
  }
  return nullptr;
}

std::unique_ptr<iol::Link_t> UsbDodozeModeIoLink::getIolLink() { return getIolLinkForPath(mIoPath); }

bool UsbDodozeModeIoLink::installFirmwareToDevice(const QString& path, qint64, quint64 offset,
                                                  const std::shared_ptr<ProgressDelegate>& progress, Error* error) {
  if (offset != 0) {
    Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorInvalidPath,
                           QStringLiteral("A USB device takes the whole region package"))
        .assignTo(error);
    return false;
  }
  const quint64 size = quint64(qMax<qint64>(QFileInfo(path).size(), 0));
  const DodozeModeUtil::Codes codes{kDeviceErrorAntNotFound, kDeviceErrorWriteUnknown, kDeviceErrorWriteUnknown,
                                    kDeviceErrorWriteUnknown, false};
  legacy::DodozeModeProgressBridge_t bridge(progress);
  bridge.Phase(thr::TransferPhase_t::eSendingData, uint32_t(qMin<quint64>(size, 0xFFFFFFFFu)));
  DLOG_INFO("Send DodozeMode FW. Size:{}", size);
  bin::ifstream file(path.toStdWString());
  if (!file.isopen()) return false;
  return DodozeModeUtil::guard(
      QStringLiteral("installFirmware"), codes, error,
      [&] {
        iou::RgnPkgSender_t sender(mIoPath.toUtf8().toStdString());
        thr::CancelRequestedFunctor_t never;
        sender.SendRegions(file, bridge, never);
        return true;
      },
      QStringLiteral(" (USB)"));
}

// ---- The agent.

namespace {
std::shared_ptr<UsbDodozeModeIoLink> linkOf(const MountPointPtr& mountPoint) {
  const auto* usb = dynamic_cast<const USBDodozeModeMountPoint*>(mountPoint.get());
  return usb ? UsbDodozeModeIoLink::initWithPath(usb->registryInfo().ioPath) : nullptr;
}
}  // namespace

UsbDodozeModeDeviceAgent::UsbDodozeModeDeviceAgent(const MountPointPtr& mountPoint)
    : AbstractDodozeModeDeviceAgent(mountPoint, linkOf(mountPoint)) {}

bool UsbDodozeModeDeviceAgent::supportsRemountToMassStorage() {
  return ioLink() && ioLink()->supportsCommand(kRemountProtocol, kApplicationTag);
}

bool UsbDodozeModeDeviceAgent::remountToMassStorage(Error* error) {
  return ioLink() && ioLink()->sendIopCommand(kRemountCommand, std::nullopt, error);
}

bool UsbDodozeModeDeviceAgent::supportsSetTime() {
  return ioLink() && ioLink()->supportsCommand(kSetTimeProtocol, kApplicationTag);
}

bool UsbDodozeModeDeviceAgent::setTime(const QDateTime& time, Error* error) {
  return ioLink() && ioLink()->sendIopCommand(kSetTimeCommand, setTimeRecord(time, QTimeZone::systemTimeZone()), error);
}

QByteArray UsbDodozeModeDeviceAgent::setTimeRecord(const QDateTime& date, const QTimeZone& zone) {
  QByteArray record;
  appendLe32(record, dodozeSeconds(date));
  appendLe32(record, quint32(qint32(zone.offsetFromUtc(date))));
  const QTimeZone::OffsetData next = zone.nextTransition(date);
  if (!next.atUtc.isValid()) {
    record.append(char(0));
    return record;
  }
  const auto adjustment = qint8(zone.daylightTimeOffset(date) / 60 / 15);
  const QTimeZone::OffsetData after = zone.nextTransition(next.atUtc);
  const bool inDaylightSaving = zone.isDaylightTime(date);
  const QDateTime start = inDaylightSaving ? after.atUtc : next.atUtc;
  const QDateTime end = inDaylightSaving ? next.atUtc : after.atUtc;
  DLOG_INFO("DST start: {}, DST end: {}, DST adjustment: {}", start.toString(Qt::ISODate), end.toString(Qt::ISODate),
            int(adjustment));
  record.append(char(1));
  record.append(char(adjustment));
  appendLe32(record, dodozeSeconds(start));
  appendLe32(record, dodozeSeconds(end));
  return record;
}

// ---- The reader.

std::shared_ptr<USBDodozeModeReader> USBDodozeModeReader::create(const MountPointPtr& mountPoint, Error* error) {
  const auto link = linkOf(mountPoint);
  if (!link) {
    const QString text = QStringLiteral("Error creating new USBDodozeModeIoLink");
    DLOG_ERROR("{}", text);
    Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorNoLink, text).assignTo(error);
    return nullptr;
  }
  const auto* usb = static_cast<const USBDodozeModeMountPoint*>(mountPoint.get());
  auto reader = std::make_shared<USBDodozeModeReader>();
  if (!reader->populate(link, {usb->deviceID(), 0xFFFF, 0xFFFF, std::nullopt}, error)) return nullptr;
  return reader;
}

// ---- The kinds.

namespace {

class UsbDodozeModeKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error*) override {
    return std::make_shared<UsbDodozeModeDeviceAgent>(mountPoint);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>&, Error* error) override {
    return USBDodozeModeReader::create(mountPoint, error);
  }
};

quint32 readUnitId(const USBRegistryInfo& info) {
  const auto link = UsbDodozeModeIoLink::initWithPath(info.ioPath);
  return link ? link->unitId() : 0;
}

}  // namespace

void registerDodozeModeDevices() {
  USBDodozeModeMountPoint::setUnitIdReader(&readUnitId);
  DeviceKinds::registerKind(kMountTypeDodozeModeUSB, std::make_shared<UsbDodozeModeKind>());
  registerAntDodozeModeDevices();
}
