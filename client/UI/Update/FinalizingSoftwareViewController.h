#pragma once
// A short wizard page the restart page inserts after the device has restarted when no map work
// follows: it follows the software operation that waited for the restart, shows a spinner with a
// fixed message, and moves the wizard on once that operation has finished, whatever its outcome.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCOperationCallbacks.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class IPCClientListener;
class ServiceClient;
class WizardDelegate;

class FinalizingSoftwareViewController : public QWidget,
                                         public PageStackViewController,
                                         public ipc::OperationCallbacks,
                                         public ServiceConnectionListener {
  Q_OBJECT
  Q_PROPERTY(bool disableHomeButton READ disableHomeButton NOTIFY disableHomeButtonChanged)

 public:
  FinalizingSoftwareViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                                   OperationToken token, ServiceClient& ipcClient, ClientDevicePtr device = nullptr,
                                   QWidget* parent = nullptr);
  ~FinalizingSoftwareViewController() override;

  bool disableHomeButton() const { return true; }
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  // The operation ends with the service: the page moves on as when it ends otherwise.
  void serviceConnectionLost() override;
  void progressUpdated(const DeviceOpProgress& progress);

 signals:
  void disableHomeButtonChanged(bool disabled);

 private:
  QPointer<QObject> mDelegateObject;
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  OperationToken mToken;
  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  std::shared_ptr<IPCClientListener> mListener;
  bool mPageComplete = false;
};
