#include "DeviceLib/DeviceIO/DodozeMode/AntDodozeMode.h"

#include "ANT/ANT_IoLink.h"
#include "BIN/BIN_Stream.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLinkImpl.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeProgress.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeUtil.h"
#include "IOA/IOA_Channel.h"
#include "WIN/WIN_Debug.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QtEndian>

using namespace dodoze_mode;

namespace {

quint16 le16At(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// Whether everything after the byte at `at` is zero: the reply's padding.
bool confirmPacketPadding(const QByteArray& reply, qsizetype at) {
  for (qsizetype i = at + 1; i < reply.size(); ++i)
    if (reply[i] != 0) return false;
  return true;
}

std::shared_ptr<AntManager> managerOr(std::shared_ptr<AntManager> manager) {
  return manager ? std::move(manager) : AntManager::sharedInstance();
}

}  // namespace

void queueDodozeReply(const QByteArray& reply, ant::TransferQueueIntf_t& queue) {
  qsizetype at = 0;
  const qsizetype size = reply.size();
  while (at < size) {
    const qsizetype left = size - at;
    DLOG_VERBOSE("Read Packet starting at: {}", at);
    DLOG_VERBOSE("Reading Dodoze packets and {} bytes remaining.", left);
    if (left > 3 && le16At(reply, at) != 0) {
      const quint16 id = le16At(reply, at);
      const quint16 dataSize = le16At(reply, at + 2);
      const qsizetype length = qsizetype(dataSize) + 4;
      DLOG_VERBOSE("Got a Dodoze Data Packet: {} Packet Size: {}", id, length);
      if (length > left) {
        DLOG_ERROR(
            "Failed as the location of the bytes to be read from the received buffer is incorrect. "
            "theNextPacketLocation: {} theNextPacketSize: {} theHeaderDataSize: {}",
            at, length, dataSize);
        queue.Status(ant::TransferState_t::Failed);
        return;
      }
      const auto* first = reinterpret_cast<const uint8_t*>(reply.constData()) + at;
      queue.QueuePacket(
          glo::SmartPtr_t<iol::RawBytes_t>(new iol::RawBytes_t(std::vector<uint8_t>(first, first + length))));
      at += length;
      continue;
    }
    if (left > 3 && (at == 0 || left >= 8)) {
      DLOG_ERROR("Problem with buffer.  Encountered a 0 packet header at position {} with {} bytes left to read", at,
                 left);
      queue.Status(ant::TransferState_t::Failed);
      return;
    }
    // What is left is padding; bytes other than zero in it fail the reply for good (read on as
    // packets, they could only give packets the device never sent).
    if (!confirmPacketPadding(reply, at)) {
      DLOG_ERROR("Problem with buffer.  Bytes other than padding at position {} with {} bytes left to read", at, left);
      queue.Status(ant::TransferState_t::Failed);
      return;
    }
    at = size;
  }
  queue.Status(ant::TransferState_t::DataUploaded);
}

quint32 transferStateForError(const Error* error) {
  const qint64 code = error ? error->code() : 0;
  switch (code) {
    case kDeviceErrorAntNotFound: return quint32(ant::TransferState_t::Timeout);
    case kDeviceErrorAntManualTransfer: return quint32(ant::TransferState_t::TransmitFailed);
    case kDeviceErrorAntAuthenticationRequired: return quint32(ant::TransferState_t::AuthenticationRejected);
    default: return quint32(ant::TransferState_t::Failed);
  }
}

// ---- The link object.

// The device manager of the ANT packet links: each chunk goes back to the link object.
class AntDodozeModeIoLink::Bridge : public ant::DeviceManager_t {
 public:
  explicit Bridge(AntDodozeModeIoLink& owner) : mOwner(owner) {}
  void SendDodozePacket(glo::SmartPtr_t<iol::RawBytes_t> packet,
                        glo::SmartPtr_t<ant::TransferQueueIntf_t> queue) override {
    const std::vector<uint8_t>& bytes = packet->Bytes();
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(packet->Length()));
    mOwner.sendDodozePacket(data, *queue);
  }

 private:
  AntDodozeModeIoLink& mOwner;
};

win::DebugServer_t& AntDodozeModeIoLink::debugServer() {
  // Packet dumps: written only when the debug logs are asked for ("ShowDebug"), owner-only.
  static win::DebugServer_t* server = new win::DebugServer_t(L"AntDodozeModeIoLinkDebug.txt", win::DefaultDebugToOn());
  return *server;
}

AntDodozeModeIoLink::AntDodozeModeIoLink(quint32 unitId, std::shared_ptr<AntManager> manager)
    : DodozeModeIoLink(unitId),
      mAntManager(managerOr(std::move(manager))),
      mLinkCancel(std::make_unique<thr::CancelRequestedFunctor_t>()),
      mDeviceManager(std::make_unique<Bridge>(*this)) {}

AntDodozeModeIoLink::~AntDodozeModeIoLink() = default;

std::unique_ptr<iol::Link_t> AntDodozeModeIoLink::getIolLink() {
  return std::make_unique<ant::IoLink_t>(*mDeviceManager, *mLinkCancel, debugServer());
}

void AntDodozeModeIoLink::sendDodozePacket(const QByteArray& packet, ant::TransferQueueIntf_t& queue) {
  Error error;
  const std::optional<QByteArray> reply = mAntManager->manualTransfer(packet, unitId(), kManualTransferTimeout, &error);
  if (!reply) {
    queue.Status(ant::TransferState_t(transferStateForError(&error)));
    return;
  }
  if (reply->isEmpty()) {
    DLOG_VERBOSE("Packet Sent, but no response received");
    queue.Status(ant::TransferState_t::NoResponse);
    return;
  }
  DLOG_VERBOSE("Data Size after receiving buffer: {}", reply->size());
  DLOG_VERBOSE("Data Size of the received buffer: {}", reply->size());
  queueDodozeReply(*reply, queue);
}

bool AntDodozeModeIoLink::installFirmwareToDevice(const QString& path, qint64 region, quint64 offset,
                                                  const std::shared_ptr<ProgressDelegate>& progress, Error* error) {
  const qint64 fileSize = qMax<qint64>(QFileInfo(path).size(), 0);
  const quint64 size = quint64(fileSize) > offset ? quint64(fileSize) - offset : 0;
  DLOG_INFO("Send DodozeMode FW. Region:{} Size:{}", region, size);
  if (region < 0 || region > 255 || size > 0xFFFFFFFFu) {
    Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorInvalidPath,
                           QStringLiteral("Firmware region %1 of %2 bytes cannot be sent").arg(region).arg(size))
        .assignTo(error);
    return false;
  }
  bin::ifstream file(path.toStdWString());
  if (!file.isopen()) return false;
  // The region's data is the file from its payload on: no stripped copy is made.
  file.seekg(offset);
  const DodozeModeUtil::Codes codes{kDeviceErrorAntNotFound, kDeviceErrorWriteUnknown, kDeviceErrorWriteUnknown,
                                    kDeviceErrorWriteUnknown, false};
  return DodozeModeUtil::guard(
      QStringLiteral("installFirmware"), codes, error,
      [&] {
        const std::unique_ptr<iol::Link_t> link = getIolLink();
        ioa::FileSender_t sender(*link);
        sender.InitializeSend(uint16_t(region));
        legacy::DodozeModeProgressBridge_t bridge(progress);
        sender.WaitForResponse(uint16_t(region), bridge);
        DLOG_INFO("CompleteSend Region Packet Size:{}", link->MaxPacketSize());
        sender.CompleteSend(uint16_t(region), uint32_t(size), file, bridge, link->MaxPacketSize(),
                            thr::TransferPhase_t::eSendingData);
        DLOG_INFO("Done with CompleteSend");
        return true;
      },
      QStringLiteral(" (ANT)"));
}

// ---- The agent.

namespace {
quint32 antUnitId(const MountPointPtr& mountPoint) {
  const auto* ant = dynamic_cast<const AntDodozeModeMountPoint*>(mountPoint.get());
  return ant ? ant->deviceID() : 0;
}
}  // namespace

AntDodozeModeDeviceAgent::AntDodozeModeDeviceAgent(const MountPointPtr& mountPoint, std::shared_ptr<AntManager> manager)
    : AbstractDodozeModeDeviceAgent(mountPoint, std::make_shared<AntDodozeModeIoLink>(antUnitId(mountPoint), manager)),
      mManager(managerOr(std::move(manager))) {}

bool AntDodozeModeDeviceAgent::authenticate(Error* error) { return mManager->pair(unitId(), error); }

// ---- The reader.

std::shared_ptr<AntDodozeModeDeviceReader> AntDodozeModeDeviceReader::create(const MountPointPtr& mountPoint,
                                                                             Error* error,
                                                                             std::shared_ptr<AntManager> manager) {
  const auto* ant = dynamic_cast<const AntDodozeModeMountPoint*>(mountPoint.get());
  if (!ant) return nullptr;
  auto reader = std::make_shared<AntDodozeModeDeviceReader>();
  const Identity identity{ant->deviceID(), ant->manufacturerID(), ant->deviceType(), ant->model()};
  if (!reader->populate(std::make_shared<AntDodozeModeIoLink>(ant->deviceID(), std::move(manager)), identity, error))
    return nullptr;
  return reader;
}

// ---- The kind.

namespace {
class AntDodozeModeKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error*) override {
    return std::make_shared<AntDodozeModeDeviceAgent>(mountPoint);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>&, Error* error) override {
    return AntDodozeModeDeviceReader::create(mountPoint, error);
  }
};
}  // namespace

void registerAntDodozeModeDevices() {
  DeviceKinds::registerKind(kMountTypeDodozeModeANT, std::make_shared<AntDodozeModeKind>());
}
