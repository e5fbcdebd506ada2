#pragma once
// What the maker's web services know about the device manager's devices: display information
// (serial number, capabilities, image, FAQ, map storage), manuals, the fitness service's
// support and nickname, and the summaries of the devices of a device's network. Answers are
// stored through the device settings; callbacks to the delegates go through the device events.

#include "core/device/DeviceRecords.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QHash>
#include <QVariantMap>
#include <memory>
#include <mutex>

class DeviceManager;

class DeviceServerInfo {
 public:
  explicit DeviceServerInfo(DeviceManager& manager) : mManager(manager) {}
  DeviceServerInfo(const DeviceServerInfo&) = delete;
  DeviceServerInfo& operator=(const DeviceServerInfo&) = delete;

  void checkServerForAdditionalInfo(const std::shared_ptr<MutableDownloadedData>& device, bool notifyOnUpdate);
  void infoRequestComplete(const QVariantMap& answer, bool sendNotification);
  void onDeviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>& device, bool sendNotification,
                             const Error& error);
  void checkServerForNickname(const XMLDevicePtr& device);
  void refreshNicknames();
  // One-way: answered with getNetworkDeviceInfosFromServerComplete.
  void getNetworkDeviceInfosFromServer(quint32 unitID, const QList<quint32>& networkUnitIds);
  // Asks the fitness service whether it supports the part number and stores the answer.
  void askKinexaSupport(quint32 unitID, const QString& partNumber);

 private:
  void queryDeviceInfo(const std::shared_ptr<MutableDownloadedData>& device, bool notify);
  void applyKinexaSupport(quint32 unitID);
  void storeDeviceImage(quint32 unitID, const QVariantMap& answer, bool notify);

  DeviceManager& mManager;
  mutable std::mutex mNetworkCacheMutex;
  QHash<quint32, NetworkDeviceInfo> mNetworkDeviceInfoCache;
};
