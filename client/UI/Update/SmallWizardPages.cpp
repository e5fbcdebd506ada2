#include "client/UI/Update/SmallWizardPages.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/updates/SoftwareRequests.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBannerType = 3;

WizardDelegate* wizardOf(const QPointer<QObject>& object) { return qobject_cast<WizardDelegate*>(object.data()); }

QPushButton* button(QWidget* parent, const char* name, const char* key) {
  auto* b = new QPushButton(localizedString(QString::fromLatin1(key)), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QLabel* wrappedLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* field = new QLabel(text, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setWordWrap(true);
  return field;
}

// Title, body fields and the buttons at the bottom right.
void layOutPage(QWidget* page, const QList<QWidget*>& fields, const QList<QPushButton*>& buttons) {
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  for (QWidget* field : fields) layout->addWidget(field);
  layout->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  layout->addLayout(row);
}

constexpr qint32 kMediaSdCard = 2;
constexpr qint32 kMediaMicroSdCard = 3;

}  // namespace

QString decimalByteCount(quint64 bytes) {
  if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = double(bytes);
  int unit = -1;
  while (value >= 1000.0 && unit < 5) {
    value /= 1000.0;
    ++unit;
  }
  // Kilobytes whole, megabytes with one decimal, larger units with two.
  const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
  QString number = QString::number(value, 'f', decimals);
  if (number.contains(QLatin1Char('.'))) {
    while (number.endsWith(QLatin1Char('0'))) number.chop(1);
    if (number.endsWith(QLatin1Char('.'))) number.chop(1);
  }
  return number + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

ComputerDiskFullViewController::ComputerDiskFullViewController(WizardDelegate* delegate, BannerBar* notificationCenter,
                                                               quint64 totalUpdateSize, ClientDevicePtr device,
                                                               QWidget* parent)
    : HomeLockedPage(parent),
      mDelegateObject(dynamic_cast<QObject*>(delegate)),
      mNotificationCenter(notificationCenter),
      mTotalUpdateSize(totalUpdateSize),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {
  setObjectName(QStringLiteral("ComputerDiskFullViewController"));
  auto* layout = wizardPageLayout(this);
  auto* title = new QLabel(localizedString(QStringLiteral("InterrogatorNotEnoughSpaceOnComputerHeader")), this);
  title->setObjectName(QStringLiteral("titleField"));
  mSubtitleField = new QLabel(
      fillText(QStringLiteral("InterrogatorNotEnoughSpaceOnComputerBody"), {decimalByteCount(mTotalUpdateSize)}), this);
  mSubtitleField->setObjectName(QStringLiteral("subtitleField"));
  mSubtitleField->setWordWrap(true);
  auto* cancel = mCancelButton = button(this, "cancelButton", "Cancel");
  auto* tryAgain = button(this, "tryAgainButton", "TryAgain");
  connect(cancel, &QPushButton::clicked, this, &ComputerDiskFullViewController::cancelButtonPressed);
  connect(tryAgain, &QPushButton::clicked, this, &ComputerDiskFullViewController::tryAgainButtonPressed);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(tryAgain);
  layout->addStretch(1);
  layout->addWidget(title);
  layout->addWidget(mSubtitleField);
  layout->addStretch(1);
  layout->addLayout(buttons);
}

void ComputerDiskFullViewController::viewDidAppear(bool) {
  if (!mNotificationCenter) return;
  mNotification = PageNotification::notificationForDevice(mDevice ? mDevice->unitID() : 0,
                                                          localizedString(QStringLiteral("NotificationWeNeedYourHelp")),
                                                          kBannerType, kBannerDisplayWarning);
  mNotificationCenter->postNotification(mNotification);
}

void ComputerDiskFullViewController::tryAgainButtonPressed() {
  if (auto* wizard = wizardOf(mDelegateObject)) wizard->retrySetupSteps();
}

void ComputerDiskFullViewController::cancelButtonPressed() {
  if (mNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mNotification);
  if (auto* wizard = wizardOf(mDelegateObject)) wizard->cancelWizard();
}

ComputerOnlyViewController::ComputerOnlyViewController(WizardDelegate* delegate, QWidget* parent)
    : QWidget(parent), mDelegateObject(dynamic_cast<QObject*>(delegate)) {
  setObjectName(QStringLiteral("ComputerOnlyViewController"));
  auto* layout = wizardPageLayout(this);
  auto* title = new QLabel(localizedString(QStringLiteral("InstallComputerOnly")), this);
  title->setObjectName(QStringLiteral("titleField"));
  auto* message = new QLabel(localizedString(QStringLiteral("InstallComputerExplanation")), this);
  message->setObjectName(QStringLiteral("messageField"));
  message->setWordWrap(true);
  // A link: a flat button drew its title as plain text.
  auto* quarrow = new LinkButton(localizedString(QStringLiteral("GetQuarrow")), this);
  quarrow->setObjectName(QStringLiteral("goToQuarrowButton"));
  auto* cancel = button(this, "cancelButton", "Cancel");
  auto* next = button(this, "continueButton", "Continue");
  connect(quarrow, &QPushButton::clicked, this, &ComputerOnlyViewController::quarrowClicked);
  connect(cancel, &QPushButton::clicked, this, &ComputerOnlyViewController::cancel);
  connect(next, &QPushButton::clicked, this, &ComputerOnlyViewController::continueRun);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(next);
  layout->addStretch(1);
  layout->addWidget(title);
  layout->addWidget(message);
  layout->addWidget(quarrow, 0, Qt::AlignLeft);
  layout->addStretch(1);
  layout->addLayout(buttons);
}

void ComputerOnlyViewController::continueRun() {
  if (auto* wizard = wizardOf(mDelegateObject)) wizard->navigateToNextStep();
}

void ComputerOnlyViewController::cancel() {
  if (auto* wizard = wizardOf(mDelegateObject)) wizard->cancelWizard();
}

void ComputerOnlyViewController::quarrowClicked() {
  DLOG_INFO("ComputerOnlyViewController - Quarrow link clicked.");
  openWebAddress(quarrowUrl().toString());
}

ConfirmDeleteActivitiesViewController::ConfirmDeleteActivitiesViewController(WizardDelegate* delegate,
                                                                             ServiceClient& ipcClient,
                                                                             OperationToken token,
                                                                             BannerBar* notificationCenter,
                                                                             ClientDevicePtr device, QWidget* parent)
    : QWidget(parent),
      mDelegateObject(dynamic_cast<QObject*>(delegate)),
      mClient(ipcClient),
      mToken(std::move(token)),
      mNotificationCenter(notificationCenter),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {
  setObjectName(QStringLiteral("ConfirmDeleteActivitiesViewController"));
  auto* cancel = button(this, "cancelButton", "Cancel");
  auto* next = button(this, "continueButton", "Continue");
  default_button::set(this, next);
  connect(cancel, &QPushButton::clicked, this, &ConfirmDeleteActivitiesViewController::cancel);
  connect(next, &QPushButton::clicked, this, &ConfirmDeleteActivitiesViewController::continueRun);
  layOutPage(this, {wrappedLabel(this, "text", localizedString(QStringLiteral("ConfirmDeleteActivities")))},
             {cancel, next});
}

void ConfirmDeleteActivitiesViewController::viewDidAppear(bool) {
  if (!mNotificationCenter) return;
  mNotification = PageNotification::notificationForDevice(
      mDevice ? mDevice->unitID() : 0,
      fillText(QStringLiteral("NeedHelpNotification"), {mDevice ? mDevice->model() : QString()}), kBannerType,
      kBannerDisplayWarning);
  mNotificationCenter->postNotification(mNotification);
}

void ConfirmDeleteActivitiesViewController::viewWillDisappear(bool) {
  if (mNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mNotification);
  mNotification.reset();
}

void ConfirmDeleteActivitiesViewController::continueRun() {
  const quint32 unitID = mDevice ? mDevice->unitID() : 0;
  ConnectDeviceWindowController::showModalForDevice(unitID, mClient, this, [this, unitID](int answer) {
    if (answer != ConnectDeviceWindowController::kConnected) return cancel();
    if (IPCServiceProtocol* service = mClient.service())
      service->continueRequiredSoftware(ContinueRequiredSoftwareRequest::deleteActivitiesRequest(mToken), unitID);
    if (auto* wizard = wizardOf(mDelegateObject)) wizard->navigateToNextStep();
  });
}

void ConfirmDeleteActivitiesViewController::cancel() {
  if (auto* wizard = wizardOf(mDelegateObject)) wizard->cancelWizard();
}

NotEnoughSpaceViewController::NotEnoughSpaceViewController(ClientDevicePtr device, BannerBar* notificationCenter,
                                                           WizardDelegate* delegate, QString contentDisplayName,
                                                           QString sourceUrlDisplayString, QWidget* parent)
    : QWidget(parent),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()),
      mNotificationCenter(notificationCenter),
      mDelegateObject(dynamic_cast<QObject*>(delegate)) {
  setObjectName(QStringLiteral("NotEnoughSpaceViewController"));
  const QString model = mDevice ? mDevice->model() : QString();
  const qint32 media = mDevice ? mDevice->externalMediaType() : 0;
  QString body1, body2, note;
  if (media == kMediaSdCard || media == kMediaMicroSdCard) {
    const QString card =
        localizedString(media == kMediaMicroSdCard ? QStringLiteral("MicroSDCard") : QStringLiteral("SDCard"));
    body1 = fillText(QStringLiteral("NotEnoughSpaceSD"), {contentDisplayName, card, model});
    body2 = fillText(QStringLiteral("InstallAgainFromSourceSD"), {sourceUrlDisplayString});
    note = localizedString(QStringLiteral("CriticalMapRequiredNote"));
  } else {
    body1 = fillText(QStringLiteral("NotEnoughSpaceDevice"), {contentDisplayName, model});
    body2 = sourceUrlDisplayString.isEmpty()
                ? fillText(QStringLiteral("InstallAgainDevice"), {model})
                : fillText(QStringLiteral("InstallAgainFromSource"), {model, sourceUrlDisplayString});
    note = localizedString(QStringLiteral("DontDeletePreloadedNote"));
  }
  auto* title = wrappedLabel(this, "titleField", localizedString(QStringLiteral("SDErrorTooSmallHeader")));
  mBody1 = wrappedLabel(this, "bodyField1", body1);
  mBody2 = wrappedLabel(this, "bodyField2", body2);
  mNote = wrappedLabel(this, "noteField", note);
  auto* ok = button(this, "okButton", "OkButton");
  default_button::set(this, ok);
  connect(ok, &QPushButton::clicked, this, &NotEnoughSpaceViewController::okButtonClick);
  layOutPage(this, {title, mBody1, mBody2, mNote}, {ok});
}

void NotEnoughSpaceViewController::viewWillAppear(bool) {
  if (!mNotificationCenter) return;
  mNotification = PageNotification::notificationForDevice(mDevice ? mDevice->unitID() : 0,
                                                          localizedString(QStringLiteral("CannotInstallContent")),
                                                          kBannerType, kBannerDisplayError);
  mNotificationCenter->postNotification(mNotification);
}

void NotEnoughSpaceViewController::viewWillDisappear(bool) {
  if (mNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mNotification);
  mNotification.reset();
}

void NotEnoughSpaceViewController::okButtonClick() {
  if (auto* wizard = wizardOf(mDelegateObject)) wizard->cancelWizard();
}
