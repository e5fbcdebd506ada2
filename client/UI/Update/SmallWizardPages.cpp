#include "client/UI/Update/SmallWizardPages.h"

#include "client/UI/BannerBar.h"
#include "client/UI/Update/WizardDelegate.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/UpdateUtilities.h"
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
    : QWidget(parent),
      mDelegateObject(dynamic_cast<QObject*>(delegate)),
      mNotificationCenter(notificationCenter),
      mTotalUpdateSize(totalUpdateSize),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {
  setObjectName(QStringLiteral("ComputerDiskFullViewController"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(localizedString(QStringLiteral("InterrogatorNotEnoughSpaceOnComputerHeader")), this);
  title->setObjectName(QStringLiteral("titleField"));
  mSubtitleField = new QLabel(UpdateUtilities::format(QStringLiteral("InterrogatorNotEnoughSpaceOnComputerBody"),
                                                      {decimalByteCount(mTotalUpdateSize)}),
                              this);
  mSubtitleField->setObjectName(QStringLiteral("subtitleField"));
  mSubtitleField->setWordWrap(true);
  auto* cancel = button(this, "cancelButton", "Cancel");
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
  mNotification = PageNotification::notificationForDevice(
      mDevice ? mDevice->unitID() : 0, localizedString(QStringLiteral("NotificationWeNeedYourHelp")), kBannerType,
      kBannerDisplayWarning);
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
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(localizedString(QStringLiteral("InstallComputerOnly")), this);
  title->setObjectName(QStringLiteral("titleField"));
  auto* message = new QLabel(localizedString(QStringLiteral("InstallComputerExplanation")), this);
  message->setObjectName(QStringLiteral("messageField"));
  message->setWordWrap(true);
  auto* quarrow = button(this, "goToQuarrowButton", "GetQuarrow");
  quarrow->setFlat(true);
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
