#pragma once
// The service's callbacks for one page, tab or pod of the device management page: a listener of
// the IPC client whose callbacks each hand the event to a function, while the owner lives. Every
// event goes to every listener; each owner filters by unit id.

#include "client/IPC/IPCClient.h"

#include <QObject>
#include <QPointer>
#include <functional>

class ManageReplies final : public IPCClientListener {
 public:
  explicit ManageReplies(QObject* owner) : mOwner(owner) {}

  std::function<void(const ClientDevice&)> onDeviceConnected;
  std::function<void(const ClientDevice&)> onDeviceDisconnected;
  std::function<void(const ClientDevice&, qint32 reason)> onDeviceUpdated;
  std::function<void(quint32 unitID, const DeviceStorageInfo&)> onStorageInfo;
  std::function<void(const DeviceOpProgress&, quint32 unitID)> onUpdateStateChanged;
  std::function<void(const UpdateGroup&)> onUpdatesAvailable;
  std::function<void(quint32 unitID, const std::optional<Error>&)> onUpdateCheckFailed;
  std::function<void(quint32 unitID)> onKinexaSyncComplete;
  std::function<void(quint32 unitID, const std::optional<Error>&)> onKinexaSyncFailed;
  std::function<void(const std::optional<GetConsentResponse>&, const std::optional<Error>&)> onGetConsent;
  std::function<void(bool connected)> onAntStickConnectionChanged;

  void deviceConnected(const ClientDevice& device) override { run(onDeviceConnected, device); }
  void deviceDisconnected(const ClientDevice& device) override { run(onDeviceDisconnected, device); }
  void deviceUpdated(const ClientDevice& device, qint32 reason) override { run(onDeviceUpdated, device, reason); }
  void getDeviceStorageInfoForDeviceComplete(quint32 unitID, const DeviceStorageInfo& info) override {
    run(onStorageInfo, unitID, info);
  }
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override {
    run(onUpdateStateChanged, progress, unitID);
  }
  void updatesAvailable(const UpdateGroup& group) override { run(onUpdatesAvailable, group); }
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& failed) override {
    run(onUpdateCheckFailed, unitID, failed);
  }
  void kinexaSyncCompleteForDevice(quint32 unitID) override { run(onKinexaSyncComplete, unitID); }
  void kinexaSyncFailedForDevice(quint32 unitID, const std::optional<Error>& error) override {
    run(onKinexaSyncFailed, unitID, error);
  }
  void antStickConnectionChanged(bool connected) override { run(onAntStickConnectionChanged, connected); }
  void getConsentComplete(const std::optional<GetConsentResponse>& response,
                          const std::optional<Error>& error) override {
    run(onGetConsent, response, error);
  }

 private:
  template <class F, class... A>
  void run(const F& handler, const A&... arguments) {
    if (mOwner && handler) handler(arguments...);
  }

  QPointer<QObject> mOwner;
};
