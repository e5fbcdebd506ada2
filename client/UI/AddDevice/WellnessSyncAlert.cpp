#include "client/UI/AddDevice/WellnessSyncAlert.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WellnessSyncAlert::WellnessSyncAlert(const QString& model, const QString& email, bool isTrunnelfit, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("WellnessSyncAlert"));
  setWindowTitle(localizedString(QStringLiteral("SetupCompleteWindowTitle")));
  auto* layout = new QVBoxLayout(this);
  mMessage = add_device::stepText(localizedString(QStringLiteral("SetupComplete")), "messageText", this);
  QFont bold = mMessage->font();
  bold.setBold(true);
  mMessage->setFont(bold);
  const QString registered = fillText(QStringLiteral("DeviceRegistered"), {model, email});
  mInformative = add_device::stepText(
      QStringLiteral("%1\n\n%2").arg(registered, localizedString(QStringLiteral("SetupCompleteWellnessKinexaMessage"))),
      "informativeText", this);
  layout->addWidget(mMessage);
  layout->addWidget(mInformative);
  auto* steps = new QWidget(this);
  steps->setObjectName(QStringLiteral("wellnessSyncStepsView"));
  auto* stepsLayout = new QVBoxLayout(steps);
  auto* header = add_device::stepText(localizedString(QStringLiteral("HowToSync")), "howToSyncHeader", steps);
  header->setFont(bold);
  stepsLayout->addWidget(header);
  const QString third =
      isTrunnelfit ? QStringLiteral("SetupCompleteWellnessStep3") : QStringLiteral("SetupCompleteTrunnelmoveStep3");
  mSteps << add_device::stepText(localizedString(QStringLiteral("SetupCompleteWellnessStep1")), "howToSyncStep1Label",
                                 steps)
         << add_device::stepText(localizedString(QStringLiteral("SetupCompleteWellnessStep2")), "howToSyncStep2Label",
                                 steps)
         << add_device::stepText(fillText(third, {model}), "howToSyncStep3Label", steps);
  for (QLabel* step : mSteps) stepsLayout->addWidget(step);
  if (!isTrunnelfit) {
    mPicture = new QLabel(steps);
    mPicture->setObjectName(QStringLiteral("howToSyncImage"));
    mPicture->setPixmap(add_device_images::image(QStringLiteral("Ostrel_Sync_Help_trunnelmove_Pair_OrangeCircle")));
    stepsLayout->addWidget(mPicture, 0, Qt::AlignCenter);
  }
  layout->addWidget(steps);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(localizedString(QStringLiteral("OkButton")));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { endDialog(this, QDialog::Accepted); });
  layout->addWidget(buttons);
}

QString WellnessSyncAlert::messageText() const { return mMessage->text(); }
QString WellnessSyncAlert::informativeText() const { return mInformative->text(); }
QString WellnessSyncAlert::stepText(int step) const {
  return step >= 1 && step <= 3 ? mSteps.at(step - 1)->text() : QString();
}
bool WellnessSyncAlert::showsPicture() const { return mPicture != nullptr; }
