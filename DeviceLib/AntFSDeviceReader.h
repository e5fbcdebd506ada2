#pragma once
// The reader of a device paired over ANT-FS (mount type 3): it reads the device's own FIT file
// over ANT-FS, decodes it in memory and answers from the mount point and the parsed file; the
// device description is written from its answers.

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"

class AntManager;

class AntFSDeviceReader : public ValueDeviceReader {
 public:
  // Nothing when the device FIT file cannot be read or decoded (the reason is logged).
  static std::shared_ptr<AntFSDeviceReader> create(const std::shared_ptr<ANTFSMountPoint>& mountPoint,
                                                   AntManager& manager);
  static DeviceReaderPtr make(const MountPointPtr& mountPoint, Error* error);

  bool hasHRM() const { return mHasHRM; }
  std::optional<FitMenuGroup> getSettingsMenu(Error*) override { return mSettingsMenu; }
  std::optional<SupportedSettings> getSupportedSettings(Error*) override { return mSupportedSettings; }
  bool getDisplayName(QString* v, Error* e) override { return getModel(v, e); }
  bool getRequiresExplicitFileDelete(bool* v, Error*) override { return set(v, mRequiresExplicitFileDelete); }
  bool getSetupIncomplete(bool* v, Error*) override { return set(v, mSetupIncomplete); }
  bool getBatteryStatus(qint64* v, Error*) override { return set(v, mBatteryStatus); }
  bool getWifiVerificationSupported(bool* v, Error*) override { return set(v, mWifiVerificationSupported); }
  bool getMaxInstallApps(quint32* v, Error*) override { return !set(v, quint32(0)); }
  bool getAppsDiskSpace(quint64* v, Error*) override { return !set(v, quint64(0)); }
  bool getCanDeleteTDXMLOnUpdates(bool* v, Error*) override { return !set(v, false); }

 private:
  template <typename T>
  static bool set(T* target, T value) {
    if (target) *target = value;
    return true;
  }

  bool mHasHRM = false;
  bool mRequiresExplicitFileDelete = false;
  bool mSetupIncomplete = false;
  bool mWifiVerificationSupported = false;
  qint64 mBatteryStatus = 0;
  std::optional<FitMenuGroup> mSettingsMenu;
  std::optional<SupportedSettings> mSupportedSettings;
};

// Installs the kind of ANT-FS devices (mount type 3, DeviceKind.h): the ANT-FS agent and reader.
void registerAntFSDevices();
