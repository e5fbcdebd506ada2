#pragma once
// A device kind: one way of reaching the maker's devices, named by its mount type. A kind does
// two things, and the rest of the service is the same for every kind:
// - connect: the agent of a connected mount point (DeviceAgent.h: list, read, write, delete,
//   eject, with progress; everything else has shared defaults);
// - describe: the reader of what the device says about itself (DeviceReader.h: its identity and
//   description; everything else has shared defaults), read once per plug by device detection.
//
// Mass storage (0) and updatable map cards (5) are built-in kinds; ANT-FS (3) and MTP (4)
// install theirs at start-up (registerAntFSDevices, registerMtpDevices); until then MTP devices
// are only described, through the MTP device manager. The packet protocol over USB (1) and ANT (2)
// answers "not supported" (3328) until registerDodozeModeDevices() installs its kinds (the
// service does at start-up).
// docs/adding-a-device-kind.md shows how a new kind plugs in.

#include "DeviceLib/DeviceDataTypes/DeviceReader.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"

#include <QByteArray>
#include <memory>
#include <optional>

class DeviceKind {
 public:
  virtual ~DeviceKind();
  // The agent of a connected mount point of this kind; nothing (with the error where there is
  // one) when the device cannot be reached.
  virtual DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) = 0;
  // The reader of the device at the mount point; FIT data given here replaces the device's own
  // FIT file. Nothing (with the error where there is one) when the device tells nothing.
  virtual DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                                   Error* error) = 0;
};

using DeviceKindPtr = std::shared_ptr<DeviceKind>;

// The kinds of the process, by mount type. Thread-safe.
class DeviceKinds {
 public:
  // Installs the kind of a mount type (0 to 5); null puts back the built-in one.
  static void registerKind(qint32 mountType, DeviceKindPtr kind);
  // The kind of a mount type; null for an unknown type.
  static DeviceKindPtr kindFor(qint32 mountType);
  // What kindFor(mountType)->connect gives, without the built-in kinds' readers: a program that
  // only reaches volumes links none of the description readers.
  static DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error);
  // How the built-in kinds connect: the mass-storage agent over the volume (mass storage and map
  // cards), else "not supported".
  static DeviceAgentPtr connectBuiltIn(const MountPointPtr& mountPoint, Error* error);

 private:
  // The kind installed for a mount type; null for an unknown type and for a built-in kind.
  static DeviceKindPtr installedKind(qint32 mountType);
};
