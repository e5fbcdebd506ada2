#pragma once
// A short wizard page the restart page inserts after the device has restarted when no map work
// follows: it follows the software operation that waited for the restart, shows a spinner with a
// fixed message, and moves the wizard on once that operation has finished, whatever its outcome.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Update/OperationProgressPage.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class IPCClientListener;
class ServiceClient;
class WizardDelegate;

class FinalizingSoftwareViewController : public OperationProgressPage {
  Q_OBJECT

 public:
  FinalizingSoftwareViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                                   OperationToken token, ServiceClient& ipcClient, ClientDevicePtr device = nullptr,
                                   QWidget* parent = nullptr);
  ~FinalizingSoftwareViewController() override;

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void progressUpdated(const DeviceOpProgress& progress, quint32 unitID) override;
  // The operation ends with the service: the page moves on as when it ends otherwise.
  void serviceConnectionLost() override;

 private:
  // Once the operation has ended, the wizard's next step.
  void moveOnWhenComplete(const DeviceOpProgress& progress);

  QPointer<QObject> mDelegateObject;
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  OperationToken mToken;
  ServiceClient& mClient;
  ListenerRegistration mListening;
  ClientDevicePtr mDevice;
  bool mPageComplete = false;
};
