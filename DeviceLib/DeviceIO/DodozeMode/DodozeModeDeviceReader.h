#pragma once
// The reader of a packet-protocol device: a link of its own reads the product data and the
// inventory once, at creation, and the reader answers from them and from its mount point; the
// description document is written from those answers with the device's memory regions.
// USBDodozeModeReader (mount type 1) and AntDodozeModeDeviceReader (mount type 2) differ only in
// where the identity comes from.

#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLink.h"

class DodozeModeDeviceReader : public ValueDeviceReader {
 public:
  struct Identity {
    quint32 unitId = 0;
    quint16 manufacturerId = 0xFFFF;
    quint16 deviceType = 0xFFFF;
    // None: the link's display name.
    std::optional<QString> model;
  };

  const std::shared_ptr<DodozeModeIoLink>& ioLink() const { return mIoLink; }
  const DodozeModeInventory& dodozeModeInventory() const { return mInventory; }

  bool getDisplayName(QString* v, Error* e) override { return getModel(v, e); }
  bool getDeviceFIT(std::optional<QByteArray>* fit, Error*) override {
    if (fit) fit->reset();
    return true;
  }
  bool getRequiresExplicitFileDelete(bool* v, Error*) override { return set(v, false); }
  bool getSetupIncomplete(bool* v, Error*) override { return set(v, false); }
  // Answered with 0 or NO, and not found.
  bool getMaxInstallApps(quint32* v, Error*) override { return !set(v, quint32(0)); }
  bool getAppsDiskSpace(quint64* v, Error*) override { return !set(v, quint64(0)); }
  bool getCanDeleteTDXMLOnUpdates(bool* v, Error*) override { return !set(v, false); }
  bool getBatteryStatus(qint64*, Error*) override { return false; }
  bool getWifiVerificationSupported(bool* v, Error*) override { return !set(v, false); }

 protected:
  // Reads the device through the link (its product data and inventory) and writes the
  // description; false with the link's error (logged) when the device cannot be read.
  bool populate(std::shared_ptr<DodozeModeIoLink> link, const Identity& identity, Error* error);

 private:
  std::shared_ptr<DodozeModeIoLink> mIoLink;
  DodozeModeInventory mInventory;
};
