#pragma once
// Packet-protocol devices reached through the ANT stick (mount type 2): the link object, the
// agent and the reader of a device that an ANT search found in packet-protocol mode
// (AntDodozeModeMountPoint, made by the ANT manager's search for a device of manufacturer 2).
//
// Every frame of the packet protocol travels as one ANT-FS manual transfer of the shared ANT
// manager (which finds and authenticates the device for each, 60 seconds at most): the link
// object is the device manager of the ANT packet link (ant::IoLink_t), and puts the packets of
// each reply into the link's transfer queue before the transfer returns. Each operation makes a
// fresh ANT packet link, so it starts with an empty queue.
//
// The trace of the ANT packet links ("AntDodozeModeIoLinkDebug.txt") holds packet dumps: it is
// written only when the setting "ShowDebug" is on, and only the user can read it.

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDeviceAgent.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDeviceReader.h"

class AntManager;

namespace ant {
class TransferQueueIntf_t;
}
namespace win {
class DebugServer_t;
}

// How a reply of the device to a manual transfer fills the transfer queue: its packets (u16 id,
// u16 data size, data) one after another, possibly followed by zero bytes of padding. A packet
// that runs past the end, a zero id early in the reply, or padding that is not all zero makes the
// state Failed (4), for good; a reply read to its end DataUploaded (1).
void queueDodozeReply(const QByteArray& reply, ant::TransferQueueIntf_t& queue);
// The queue state of a failed manual transfer: 802 Timeout (6), 806 TransmitFailed (3), 803
// AuthenticationRejected (7), anything else (or no error) Failed (4).
quint32 transferStateForError(const Error* error);

class AntDodozeModeIoLink : public DodozeModeIoLink {
 public:
  // The time-out of one manual transfer, in seconds.
  static constexpr quint64 kManualTransferTimeout = 60;
  // The trace of the ANT packet links, for the whole run.
  static win::DebugServer_t& debugServer();

  // The shared ANT manager when none is given.
  explicit AntDodozeModeIoLink(quint32 unitId, std::shared_ptr<AntManager> manager = nullptr);
  ~AntDodozeModeIoLink() override;

  std::unique_ptr<iol::Link_t> getIolLink() override;
  // Uploads the region's data: the file from the offset on.
  bool installFirmwareToDevice(const QString& path, qint64 region, quint64 offset,
                               const std::shared_ptr<ProgressDelegate>& progress, Error* error) override;

  // Carries one chunk of packet bytes to the device and queues the reply (the bridge calls it).
  void sendDodozePacket(const QByteArray& packet, ant::TransferQueueIntf_t& queue);

 private:
  class Bridge;
  std::shared_ptr<AntManager> mAntManager;
  std::unique_ptr<thr::CancelRequestedFunctor_t> mLinkCancel;
  std::unique_ptr<Bridge> mDeviceManager;
};

class AntDodozeModeDeviceAgent : public AbstractDodozeModeDeviceAgent {
 public:
  explicit AntDodozeModeDeviceAgent(const MountPointPtr& mountPoint, std::shared_ptr<AntManager> manager = nullptr);
  // Pairs the computer with the device.
  bool authenticate(Error* error) override;

 private:
  std::shared_ptr<AntManager> mManager;
};

class AntDodozeModeDeviceReader : public DodozeModeDeviceReader {
 public:
  // Null, with the link's error, when the device cannot be read.
  static std::shared_ptr<AntDodozeModeDeviceReader> create(const MountPointPtr& mountPoint, Error* error,
                                                           std::shared_ptr<AntManager> manager = nullptr);
};

// Installs the kind of mount type 2 (registerDodozeModeDevices installs both transports).
void registerAntDodozeModeDevices();
