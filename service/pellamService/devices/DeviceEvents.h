#pragma once
// The device manager's device events: what the device list tells (a device plugged in or gone,
// an ANT device seen again, the ANT host's status, unsupported devices and map cards) becomes
// changes of the library and of the device records, and every device event goes to the
// delegates.
//
// Threads. The list's events arrive on the main thread; events that come before the library is
// published wait for it (DeviceManager::whenLibraryReady). Delegates are called on the main
// thread (deviceDeleted and deviceXMLChanged on the caller's thread) from a snapshot of the
// delegate set; once removeDelegate has returned a delegate is not called again (a call under
// way on another thread is waited for).

#include "DeviceLib/Detection/DeviceList.h"
#include "platform/ObserverSet.h"
#include "service/pellamService/devices/DeviceLibrary.h"
#include "service/pellamService/devices/DeviceManagerDelegate.h"
#include "service/pellamService/devices/ServiceDeviceInfo.h"

#include <functional>
#include <memory>

class DeviceManager;

class DeviceEvents {
 public:
  explicit DeviceEvents(DeviceManager& manager) : mManager(manager), mListEvents(*this) {}
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  // ---- Delegates.
  void addDelegate(DeviceManagerDelegate* delegate);
  void removeDelegate(DeviceManagerDelegate* delegate);
  qsizetype delegateCount() const;
  void forEachDelegate(const std::function<void(DeviceManagerDelegate&)>& call) const;
  // Calls every delegate on the main thread, after `first` when one is given.
  void notifyDelegatesOnMain(std::function<void(DeviceManagerDelegate&)> call,
                             std::function<void(DeviceManager&)> first = {});
  // Runs on the main thread: now when already there, else queued.
  static void onMain(std::function<void()> work);
  static QString getFriendlyDeviceUpdateReason(qint32 reason);

  // ---- The device list's events (the listener the manager registers with its detector).
  DeviceListListener& listListener() { return mListEvents; }

  // ---- Handlers (on the main thread; a connection found on another thread is handed to the
  // main thread). A connection carries the description read at the plug when detection read
  // one; without one the device is read here.
  void onDeviceConnected(const DodozeMountedDevice& device, const DodozeDevicePtr& description = nullptr);
  void onDeviceDisconnected(const MountPointPtr& mountPoint);
  void onAntDeviceDetected(const DodozeMountedDevice& device);
  void onDeviceXMLChanged(const XMLDevicePtr& device);

  // ---- Fan-out to the delegates.
  void onDevicesLoadedWithChanges(const QSet<quint32>& changed);
  void onNewDeviceMounted(const ServiceDeviceInfoPtr& device);
  void onNewDeviceUnmounted(const ServiceDeviceInfoPtr& device);
  void onAntDeviceSeenWithNewData(const XMLDevicePtr& device);
  void onDeviceMounted(const XMLDevicePtr& device, bool changed);
  void onDeviceConnectionFailed(quint32 unitID);
  void onDeviceUnmounted(const XMLDevicePtr& device);
  void onDeviceUpdated(const std::shared_ptr<MutableDownloadedData>& device, qint32 reason);
  void onAntDeviceSearchComplete(bool found, const std::optional<Error>& error);
  void onAntStickConnectionChanged(bool connected);
  void onDeviceAuthComplete(const std::shared_ptr<MutableDownloadedData>& device, const std::optional<Error>& error);
  void onGetNetworkDeviceInfosFromServerComplete(quint32 unitID, const QList<NetworkDeviceInfo>& devices);
  void onUnsupportedDeviceConnected(const UnsupportedDevice& device);
  void onUnsupportedDeviceDisconnected(const UnsupportedDevice& device);
  void onSdCardMounted(const std::shared_ptr<SdCardRecord>& card);
  void updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card);

  // A failed load of a device: logged; a refused ANT authentication marks the device.
  void handleLoadFailure(quint32 unitID, const Error& error, const char* context);

 private:
  class ListEvents : public DeviceListListener {
   public:
    explicit ListEvents(DeviceEvents& events) : mEvents(events) {}
    void deviceAdded(const DetectedDevicePtr& device) override;
    void deviceRemoved(const DetectedDevicePtr& device) override;
    void deviceChanged(const DetectedDevicePtr& device) override;
    void antHostStatusChanged(qint32 status) override;
    void unsupportedDeviceChanged(const UnsupportedDevice& device, bool connected) override;
    void sdCardChanged(const DodozeMountedSdCard& card, bool connected) override;

   private:
    DeviceEvents& mEvents;
  };

  // Once the library is ready, and unless the device's unit id is ignored: `handle` with the
  // library and the managed record of the unit (null for a device that is not managed).
  void whenReadyForDevice(const DodozeMountedDevice& device,
                          std::function<void(DeviceLibrary&, const XMLDevicePtr&)> handle);
  void connectManagedDevice(const XMLDevicePtr& record, const DodozeMountedDevice& device,
                            const DodozeDevicePtr& description, DeviceLibrary& library);
  void connectNewDevice(const DodozeMountedDevice& device, DeviceLibrary& library);
  void logAttachment(const MountPointPtr& mountPoint, bool attached, bool newDevice) const;

  DeviceManager& mManager;
  ListEvents mListEvents;
  platform::ObserverSet<DeviceManagerDelegate*> mDelegates;
};
