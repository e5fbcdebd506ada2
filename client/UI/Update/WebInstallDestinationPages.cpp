#include "client/UI/Update/WebInstallDestinationPages.h"

#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/Interrogator/AddSDCardViewController.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/DLCInstallRequests.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QPushButton* button(QWidget* parent, const char* name, const char* titleKey) {
  auto* b = new QPushButton(text(titleKey), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

ClientDevicePtr deviceOr(ClientDevicePtr device) {
  return device ? std::move(device) : ActiveItem::sharedInstance().device();
}

bool isCardType(qint32 type) {
  return type == Prerequisite::ConfirmSd || type == Prerequisite::InsertSd || type == Prerequisite::UnwritableSd ||
         type == Prerequisite::InvalidSd;
}

// Goes on once the device is connected: `ready` then, else the wizard of `page` is cancelled.
void whenDeviceReady(QWidget* page, ServiceClient& client, const ClientDevicePtr& device,
                     const QPointer<QObject>& wizard, std::function<void()> ready) {
  ConnectDeviceWindowController::showModalForDevice(
      device ? device->unitID() : 0, client, page, [wizard, ready = std::move(ready)](int answer) {
        if (answer == ConnectDeviceWindowController::kConnected) return ready();
        if (WizardDelegate* delegate = update_pages::wizardOf(wizard.data())) delegate->cancelWizard();
      });
}

}  // namespace

namespace web_install {

std::optional<Prerequisite> cardPrerequisite(const QList<Prerequisite>& prerequisites) {
  std::optional<Prerequisite> card;
  for (const Prerequisite& prerequisite : prerequisites)
    if (isCardType(prerequisite.prerequisiteType())) card = prerequisite;
  return card;
}

bool hasPrerequisite(const QList<Prerequisite>& prerequisites, qint32 type) {
  return std::any_of(prerequisites.begin(), prerequisites.end(),
                     [type](const Prerequisite& p) { return p.prerequisiteType() == type; });
}

void continueInstall(ServiceClient& client, quint32 unitID, const OperationToken& token, bool toCard) {
  ContinueInstallDLCRequest request;
  request.setUnitID(unitID);
  request.setToken(token);
  if (toCard) request.setAllowSDInstall(true);
  else request.setAllowInternalInstall(true);
  if (IPCServiceProtocol* service = client.service()) service->continueDLCInstall(request);
}

QWidget* addSdCardPage(const DestinationInputs& inputs, ServiceClient& client, const ClientDevicePtr& device,
                       const std::optional<Prerequisite>& prerequisite) {
  InstallPageInputs page;
  page.prerequisites = inputs.prerequisites;
  page.unitID = device ? device->unitID() : 0;
  page.token = inputs.progress.token();
  page.isWebInstall = true;
  page.installsContent = true;
  page.progressDisplayName = inputs.progress.displayName();
  page.wizard = wizardHostForObject(inputs.wizard.data());
  page.wizardObject = inputs.wizard;
  page.queueProxy = inputs.queueProxy;
  return new AddSDCardViewController(client, PageContext{inputs.navController, inputs.notificationCenter},
                                     ActiveItem::sharedInstance(), std::move(page),
                                     prerequisite.value_or(Prerequisite()));
}

}  // namespace web_install

// ---- Install location

WebInstallInterrogatorViewController::WebInstallInterrogatorViewController(web_install::DestinationInputs inputs,
                                                                           ServiceClient& ipcClient,
                                                                           ClientDevicePtr device, QWidget* parent)
    : QWidget(parent), mInputs(std::move(inputs)), mClient(ipcClient), mDevice(deviceOr(std::move(device))) {
  setObjectName(QStringLiteral("WebInstallInterrogatorViewController"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  mArea = makeOptionsArea(this);
  mArea.cancelButton->setText(text("Cancel"));
  mSdRow = makeOptionRow(this, "sd");
  mDeviceRow = makeOptionRow(this, "device");
  connect(mSdRow.button, &QPushButton::clicked, this, &WebInstallInterrogatorViewController::sdButtonPressed);
  connect(mDeviceRow.button, &QPushButton::clicked, this, &WebInstallInterrogatorViewController::deviceButtonPressed);
  connect(mArea.cancelButton, &QPushButton::clicked, this,
          &WebInstallInterrogatorViewController::cancelUpdateButtonPressed);
  configureOptions();
  configureStrings();
}

WizardDelegate* WebInstallInterrogatorViewController::delegate() const {
  return update_pages::wizardOf(mInputs.wizard.data());
}

void WebInstallInterrogatorViewController::configureOptions() {
  for (const Prerequisite& prerequisite : mInputs.prerequisites) {
    if (isCardType(prerequisite.prerequisiteType())) mSdPrereq = prerequisite;
    else if (prerequisite.prerequisiteType() == Prerequisite::ConfirmInternal) mDeviceInstallPrereq = prerequisite;
  }
  // Both choices always show, also when the operation named only one of them.
  setAndPinSubview(mArea.firstRow, mSdRow.view);
  setAndPinSubview(mArea.secondRow, mDeviceRow.view);
  mSdRow.view->show();
  mDeviceRow.view->show();
  setAndPinSubview(this, mArea.view);
}

void WebInstallInterrogatorViewController::configureStrings() {
  WizardDelegate* wizard = delegate();
  mArea.stepHeader->setText(stepTitle(wizard, text("PreparingDevice")));
  mArea.header->setText(text("WhereToInstallThis"));
  // The card the content needs: never smaller than the slot takes.
  quint64 size = mSdPrereq ? mSdPrereq->freeSpace() : 0;
  if (mDevice && mDevice->sdCardInfo())
    size = std::max(size, quint64(std::max<qint64>(0, mDevice->sdCardInfo()->minSize())));
  const bool microSd = hasMicroSdSlot(mDevice);
  mSdRow.image->setPixmap(ostrel_images::image(
      microSd ? QStringLiteral("Ostrel_Icon_Space_Micro_SD_Card") : QStringLiteral("Ostrel_Icon_Space_SD_Card"),
      QSize(64, 64)));
  mSdRow.body->setText(
      fillText(QStringLiteral("WebInstallInterrogatorBody"),
               {text(microSd ? "AMicroSDCard" : "AnSDCard"), UpdateUtilities::getFriendlyBase10UpdateSize(size)}));
  mSdRow.header->setText(text("InterrogatorMemoryCardHeader"));
  mSdRow.button->setText(text("Continue"));
  if (mDevice && !mDevice->imagePath().isEmpty()) {
    const QPixmap picture =
        add_device_images::devicePicture(mDevice->imagePath(), QSize(96, 96), mDeviceRow.image->devicePixelRatioF());
    if (!picture.isNull()) mDeviceRow.image->setPixmap(picture);
  }
  mDeviceRow.header->setText(text("Device"));
  mDeviceRow.body->setText(text("DeviceSpaceTaken"));
  mDeviceRow.button->setText(text("Continue"));
}

void WebInstallInterrogatorViewController::sdButtonPressed() {
  DLOG_INFO("WebInstallInterrogatorViewController - display sd view");
  if (WizardDelegate* wizard = delegate())
    wizard->insertAndNavigateToPage(web_install::addSdCardPage(mInputs, mClient, mDevice, mSdPrereq));
}

void WebInstallInterrogatorViewController::deviceButtonPressed() {
  whenDeviceReady(this, mClient, mDevice, mInputs.wizard, [this] {
    DLOG_INFO("Selected device installation.");
    web_install::continueInstall(mClient, mDevice ? mDevice->unitID() : 0, mInputs.progress.token(), false);
    if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
  });
}

void WebInstallInterrogatorViewController::cancelUpdateButtonPressed() {
  DLOG_INFO("WebInstallInterrogatorViewController - cancel update");
  if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
}

// ---- Card detected

WebInstallSDDetectedViewController::WebInstallSDDetectedViewController(web_install::DestinationInputs inputs,
                                                                       ServiceClient& ipcClient,
                                                                       OperationToken operationToken,
                                                                       ClientDevicePtr device, QWidget* parent)
    : QWidget(parent),
      mInputs(std::move(inputs)),
      mClient(ipcClient),
      mOperationToken(std::move(operationToken)),
      mDevice(deviceOr(std::move(device))) {
  PageFrame frame(this, "WebInstallSDDetectedViewController", QString());
  frame.margins(margin_set::kPage);
  QLabel* header = frame.title(QString(), "sdDetectedHeader");
  header->setWordWrap(true);
  setBoldFont(header, title_level::kPage);
  mSdDetectedBody = pageLabel(this, "sdDetectedBody");
  auto* image = pageLabel(this, "sdImage");
  const bool microSd = hasMicroSdSlot(mDevice);
  image->setPixmap(ostrel_images::image(
      microSd ? QStringLiteral("Ostrel_Icon_Space_Micro_SD_Card") : QStringLiteral("Ostrel_Icon_Space_SD_Card"),
      QSize(64, 64)));
  QPushButton* cancelButton = button(this, "cancelButton", "Cancel");
  QPushButton* dontUseCardButton = button(this, "dontUseCardButton", "DontUseButton");
  QPushButton* continueButton = button(this, "continueButton", "Continue");
  default_button::set(this, continueButton);
  frame.column()->addWidget(image);
  frame.column()->addWidget(mSdDetectedBody);
  frame.column()->addStretch(1);
  frame.addCancelButton(cancelButton, nullptr);
  frame.addButton(dontUseCardButton, nullptr);
  frame.addButton(continueButton, nullptr);
  connect(cancelButton, &QPushButton::clicked, this, &WebInstallSDDetectedViewController::cancel);
  connect(dontUseCardButton, &QPushButton::clicked, this, &WebInstallSDDetectedViewController::dontUseCard);
  connect(continueButton, &QPushButton::clicked, this, &WebInstallSDDetectedViewController::continueUpdate);

  header->setText(text("SDDetectedHeader"));
  // The content's name is the source's: plain text.
  mSdDetectedBody->setTextFormat(Qt::PlainText);
  mSdDetectedBody->setText(
      fillText(QStringLiteral("SDDetectedMessage"),
               {text(microSd ? "AMicroSDCard" : "AnSDCard"), mDevice ? mDevice->model() : QString(),
                mInputs.contentName, text(microSd ? "TheMicroSDCard" : "TheSDCard")}));
}

WizardDelegate* WebInstallSDDetectedViewController::delegate() const {
  return update_pages::wizardOf(mInputs.wizard.data());
}

void WebInstallSDDetectedViewController::continueUpdate() {
  whenDeviceReady(this, mClient, mDevice, mInputs.wizard, [this] {
    DLOG_INFO("Continuing update {} with SD install option", mInputs.contentName.toStdString());
    web_install::continueInstall(mClient, mDevice ? mDevice->unitID() : 0, mOperationToken, true);
    if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
  });
}

void WebInstallSDDetectedViewController::dontUseCard() {
  WizardDelegate* wizard = delegate();
  if (!wizard) return;
  QWidget* next = nullptr;
  if (web_install::hasPrerequisite(mInputs.prerequisites, Prerequisite::ConfirmInternal))
    next = new WebInstallInterrogatorViewController(mInputs, mClient, mDevice);
  else
    next = web_install::addSdCardPage(mInputs, mClient, mDevice, web_install::cardPrerequisite(mInputs.prerequisites));
  wizard->insertAndNavigateToPage(next);
}

void WebInstallSDDetectedViewController::cancel() {
  DLOG_INFO("Canceling Web Install");
  if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
}
