#include "client/UI/Update/FinalizingSoftwareViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

FinalizingSoftwareViewController::FinalizingSoftwareViewController(WizardDelegate* delegate,
                                                                   std::shared_ptr<OperationQueueProxy> queueProxy,
                                                                   OperationToken token, ServiceClient& ipcClient,
                                                                   ClientDevicePtr device, QWidget* parent)
    : OperationProgressPage(parent),
      mDelegateObject(dynamic_cast<QObject*>(delegate)),
      mQueueProxy(std::move(queueProxy)),
      mToken(std::move(token)),
      mClient(ipcClient),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {
  setObjectName(QStringLiteral("FinalizingSoftwareViewController"));
  auto* layout = wizardPageLayout(this);
  auto* spinner = new QProgressBar(this);
  spinner->setObjectName(QStringLiteral("spinner"));
  spinner->setRange(0, 0);
  auto* message = new QLabel(localizedString(QStringLiteral("FinalizingMessage")), this);
  message->setObjectName(QStringLiteral("messageField"));
  message->setAlignment(Qt::AlignCenter);
  accessible_roles::setRoleNamedBy(spinner, QAccessible::ProgressBar, message->objectName());
  layout->addStretch(1);
  layout->addWidget(spinner);
  layout->addWidget(message);
  layout->addStretch(1);
}

FinalizingSoftwareViewController::~FinalizingSoftwareViewController() = default;

void FinalizingSoftwareViewController::viewDidAppear(bool) {
  QTimer::singleShot(UIConstants::scaledMilliseconds(UIConstants::kMinimumDisplayLong), this, [this] {
    mListening.start();
    if (const auto progress = mQueueProxy ? mQueueProxy->progressForToken(mToken) : std::nullopt)
      moveOnWhenComplete(*progress);
  });
}

void FinalizingSoftwareViewController::progressUpdated(const DeviceOpProgress& progress, quint32 unitID) {
  if (mDevice && unitID == mDevice->unitID() && progress.token() == mToken) moveOnWhenComplete(progress);
}

void FinalizingSoftwareViewController::moveOnWhenComplete(const DeviceOpProgress& progress) {
  if (mPageComplete || !progress.isComplete()) return;
  mPageComplete = true;
  if (auto* wizard = qobject_cast<WizardDelegate*>(mDelegateObject.data())) wizard->navigateToNextStep();
}

void FinalizingSoftwareViewController::serviceConnectionLost() {
  moveOnWhenComplete(update_pages::endedWithTheService(mToken));
}

void FinalizingSoftwareViewController::viewWillDisappear(bool) { mListening.stop(); }
