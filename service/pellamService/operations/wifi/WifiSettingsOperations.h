#pragma once
// The Wi-Fi networks of a device: the read reports what the device keeps, sees and allows, and
// what the computer last wrote that the device has not taken yet; the write leaves the complete
// list of networks the user keeps (and, when valid, the device's sign-in credentials) for the
// device, and can have the device test them.
//
// Both exchange the files of the device's "WiFiConfiguration" data type (XMLDevice::wifiInPath,
// wifiOutPath), enciphered in the set-up file envelope with the key of the device's unit id: the
// input file (to the device) holds one fitness::WifiSetupAgent, the output file (from the device)
// one fitness::WifiSetupDevice. A device reached over ANT (mount types 2 and 3) has no paths: its
// agent moves the same bytes without them, and its input file is never read back.
//
// Passwords, credentials and the serialized buffers are never logged; the buffers are wiped once
// the file is written.

#include "core/operation/wifi/WifiSettings.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

class ReadWifiSettingsOperation : public DeviceFileOperation {
 public:
  ReadWifiSettingsOperation(XMLDevicePtr device, DeviceFileServices services);

  // The response of the two files, or nothing with the reason.
  std::optional<ReadWifiSettingsResponse> readSettingsForDevice(const XMLDevicePtr& device, Error* error);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("ReadWifiSettingsOperation"); }
};

class WriteWifiSettingsOperation : public DeviceFileOperation {
 public:
  WriteWifiSettingsOperation(XMLDevicePtr device, DeviceFileServices services, WriteWifiSettingsRequest request);

  // The enciphered input file of the request; nothing, with the reason, for a network without a
  // name or with a security type the file cannot hold.
  static std::optional<QByteArray> inputFile(const WriteWifiSettingsRequest& request, quint32 unitID, Error* error);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("WriteWifiSettingsOperation"); }

 private:
  void writeWifiSettingsToDevice(const XMLDevicePtr& device);
  // False, with the reader's error, when the device's own answer file is there but does not read.
  bool deviceFileReads(const XMLDevicePtr& device, Error* error);

  const WriteWifiSettingsRequest mRequest;
  // Mount type 2 or 3 when the operation was made.
  const bool mIsAnt;
};
