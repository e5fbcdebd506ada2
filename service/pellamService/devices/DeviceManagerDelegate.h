#pragma once
// The device events of the device manager and the reasons it gives when a device changed.
// Every callback is optional: a delegate overrides the ones it answers. Callbacks arrive on
// the main thread except deviceDeleted and deviceXMLChanged, which arrive on the thread of the
// call that caused them.

#include "core/device/DeviceRecords.h"
#include "platform/Error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

class DeviceRecord;           // a managed device (XMLDevice)
class SdCardRecord;           // an updatable map SD card
class ServiceDeviceInfo;      // a new device, not added yet
class MutableDownloadedData;  // either kind: what both carry of the servers' information

// Why a device changed (sent with deviceUpdated and newDeviceUpdated).
enum DeviceUpdateReason : qint32 {
  kDeviceUpdateName = 0,
  kDeviceUpdateSDVolume = 1,
  kDeviceUpdateInstallLocation = 2,
  kDeviceUpdateSerialNumber = 3,
  kDeviceUpdateImagePath = 4,
  kDeviceUpdateManuals = 5,
  kDeviceUpdateFaq = 6,
  kDeviceUpdateExternalMediaType = 7,
  kDeviceUpdateRegistration = 8,
  kDeviceUpdateMarketSegment = 9,
  kDeviceUpdateMapStorageLocation = 10,
  kDeviceUpdateAutoBackup = 11,
  kDeviceUpdateLastKinexaSync = 12,
  kDeviceUpdateKinexaProfile = 13,
  kDeviceUpdateDeleteFitnessFiles = 14,
  kDeviceInfoError = 15,
  kDeviceUpdateHistoricalTransferRate = 16,
  kDeviceUpdateHistoricalMediaTransferRate = 17,
  kDeviceUpdateIsSupportedByKinexa = 18,
  kDeviceUpdateNeedsAntAuthentication = 19,
  kDeviceUpdateModel = 20,
  kDeviceWifiPromptForKinexaAccount = 21,
  kDeviceOAuthPromptForKinexaAccount = 22,
  kDeviceCapabilities = 23,
  kDeviceUpdateDisplayInfoExpiration = 24,
  kDeviceUpdateNeedsUpdateTxt = 25,
  kDeviceUpdateSdUniqueId = 27,
};

class DeviceManagerDelegate {
 public:
  virtual ~DeviceManagerDelegate() = default;

  // The library is loaded; the unit ids whose stored description changed meanwhile.
  virtual void devicesLoadedWithChanges(const QSet<quint32>&) {}
  virtual void newDeviceConnected(const std::shared_ptr<ServiceDeviceInfo>&) {}
  virtual void newDeviceDisconnected(const std::shared_ptr<ServiceDeviceInfo>&) {}
  virtual void antDeviceSeenWithNewData(const std::shared_ptr<DeviceRecord>&) {}
  // `changed`: the device's description file differs from the one stored before.
  virtual void deviceConnected(const std::shared_ptr<DeviceRecord>&, bool) {}
  virtual void deviceConnectionFailed(quint32) {}
  virtual void deviceDisconnected(const std::shared_ptr<DeviceRecord>&) {}
  virtual void deviceDeleted(const std::shared_ptr<DeviceRecord>&) {}
  virtual void deviceUpdated(const std::shared_ptr<DeviceRecord>&, qint32) {}
  virtual void newDeviceUpdated(const std::shared_ptr<ServiceDeviceInfo>&, qint32) {}
  virtual void deviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>&, const Error&) {}
  virtual void antDeviceSearchComplete(bool, const std::optional<Error>&) {}
  virtual void antStickConnectionChanged(bool) {}
  // `device` is null when the authentication failed.
  virtual void deviceAuthenticationComplete(const std::shared_ptr<MutableDownloadedData>&,
                                            const std::optional<Error>&) {}
  virtual void deviceXMLChanged(const std::shared_ptr<DeviceRecord>&) {}
  virtual void getNetworkDeviceInfosFromServerComplete(quint32, const QList<NetworkDeviceInfo>&) {}
  virtual void unsupportedDeviceConnected(const UnsupportedDevice&) {}
  virtual void unsupportedDeviceDisconnected(const UnsupportedDevice&) {}
  virtual void updatableSdCardConnected(const std::shared_ptr<SdCardRecord>&) {}
  virtual void updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>&) {}
};
