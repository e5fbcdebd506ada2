#pragma once
// What the wizards' progress pages share: they follow service operations to their end, keep
// the Home button disabled while they show, take the state and the percent changes of an
// operation alike (both reach progressUpdated) and hear when the service goes away.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/UI/Shared/NavBarPages.h"
#include "core/IPC/IPCOperationCallbacks.h"

class OperationProgressPage : public HomeLockedPage, public ipc::OperationCallbacks, public ServiceConnectionListener {
  Q_OBJECT

 public:
  using HomeLockedPage::HomeLockedPage;
  ~OperationProgressPage() override;

  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override { progressUpdated(progress, unitID); }
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override {
    progressUpdated(progress, unitID);
  }
  virtual void progressUpdated(const DeviceOpProgress& progress, quint32 unitID) = 0;
};
