#include "client/UI/AddDevice/NicknameViewController.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/FriendlyName.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/NotificationCenter.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using add_device::stepHeader;
using add_device::stepText;

// ---- Nickname

namespace add_device {

NicknameEntryWidget* nicknameEntry(NameEntryDelegate* delegate, const AddDeviceData* data,
                                   const ClientDevicePtr& device, std::shared_ptr<NicknameService> service,
                                   QWidget* parent) {
  const QString defaultName = data && !data->friendlyName().isEmpty() ? data->friendlyName()
                              : device                                ? device->model()
                                                                      : QString();
  if (!service) service = std::make_shared<KinexaNicknameService>(OAuthUtil::sharedInstance());
  return new NicknameEntryWidget(delegate, defaultName, device ? device->unitID() : 0,
                                 device && device->isSupportedByKinexa(), std::move(service), parent);
}

void nicknameSaved(AddDeviceData* data, const QString& name) {
  if (data) data->setFriendlyName(name);
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNavBarNicknameNotification), name);
}

}  // namespace add_device

NicknameViewController::NicknameViewController(AddDeviceData* data, PendingItem& pendingItem,
                                               std::shared_ptr<NicknameService> service, QWidget* parent)
    : QWidget(parent), mDevice(pendingItem.device()), mDeviceData(data) {
  setObjectName(QStringLiteral("NicknameViewController"));
  const bool kinexa = mDevice && mDevice->isSupportedByKinexa();
  mNicknameEntryWidget = add_device::nicknameEntry(this, data, mDevice, std::move(service), this);

  QVBoxLayout* layout = add_device::stepLayout(this);
  mNicknameHeader = stepHeader(localizedString(QStringLiteral("NicknameHeader")), "nicknameHeader", this);
  mNicknameBody = stepText(QString(), "nicknameBody", this);
  mNicknameExample =
      stepText(localizedString(kinexa ? QStringLiteral("NicknameExampleKN") : QStringLiteral("NicknameExampleNonKN")),
               "nicknameExample", this);
  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("nicknameContainer"));
  setAndPinSubview(container, mNicknameEntryWidget);
  layout->addWidget(mNicknameHeader);
  layout->addWidget(mNicknameBody);
  layout->addWidget(container);
  layout->addWidget(mNicknameExample);
  layout->addStretch(1);
  mNextButton = add_device::nextButtonRow(this, layout);
  connect(mNextButton, &QPushButton::clicked, this, [this] { next(); });
  showTexts();
}

void NicknameViewController::showEvent(QShowEvent* event) {
  showTexts();
  QWidget::showEvent(event);
}

void NicknameViewController::setKeptNames(const QStringList& names) {
  mKeptNames = names;
  showTexts();
}

void NicknameViewController::showTexts() {
  // The field shows the name the device gets when it is left empty: the wizard's (an older
  // device's, which goes), else the model with the number a kept device's name makes it take.
  if (mDeviceData && !mDeviceData->friendlyName().isEmpty())
    mNicknameEntryWidget->setDefaultName(mDeviceData->friendlyName());
  else if (mDevice) mNicknameEntryWidget->setDefaultName(friendly_name::unused(mDevice->model(), mKeptNames));
  mNicknameBody->setText(localizedString(mNicknameEntryWidget->savesToKinexa() ? QStringLiteral("NicknameBodyKN")
                                                                               : QStringLiteral("NicknameBodyNonKN")));
}

NicknameViewController::~NicknameViewController() { mNicknameEntryWidget->setDelegate(nullptr); }

void NicknameViewController::next() {
  if (mIsQueryRunning) return;
  mIsQueryRunning = true;
  mNicknameEntryWidget->saveName();
}

void NicknameViewController::nameEnteredSuccessfully(BaseNameEntryWidget*, const QString& name) {
  mIsQueryRunning = false;
  add_device::nicknameSaved(mDeviceData, name);
  if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->navigateToNextStep();
}

void NicknameViewController::nameEnteredError(BaseNameEntryWidget*, const QString&, const std::optional<Error>&) {
  // The widget shows its error; the page stays.
  mIsQueryRunning = false;
}

// ---- Replacement

ReplacementDeviceViewController::ReplacementDeviceViewController(QList<ClientDevice> devices, AddDeviceData* data,
                                                                 QObject* delegate, PendingItem& pendingItem,
                                                                 QWidget* parent)
    : QWidget(parent),
      mDevice(pendingItem.device()),
      mOldDevices(std::move(devices)),
      mDeviceData(data),
      mDelegate(delegate) {
  setObjectName(QStringLiteral("ReplacementDeviceViewController"));
  const bool one = mOldDevices.size() == 1;
  if (one) mOldDevice = mOldDevices.first();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kAddDeviceStep);
  mTitleText = stepHeader(
      localizedString(one ? QStringLiteral("SimilarDeviceFoundHeader") : QStringLiteral("SimilarDevicesFoundHeader")),
      "titleText", this);
  mDescriptionText = stepText(one ? fillText(QStringLiteral("SimilarDeviceFoundBody"), {mOldDevices.first().model()})
                                  : localizedString(QStringLiteral("SimilarDevicesFoundBody")),
                              "descriptionText", this);
  mOldDevicesView = new QWidget(this);
  mOldDevicesView->setObjectName(QStringLiteral("oldDevicesView"));
  layout->addWidget(mTitleText);
  layout->addWidget(mDescriptionText);
  layout->addWidget(mOldDevicesView);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Replacing drops the old device's record: keeping it is the answer that Return gives.
  mNoButton = new PrimaryButton(localizedString(one ? QStringLiteral("No") : QStringLiteral("DoNotReplace")), this);
  mNoButton->setObjectName(QStringLiteral("noButton"));
  default_button::set(this, mNoButton);
  mYesButton = new QPushButton(localizedString(one ? QStringLiteral("Yes") : QStringLiteral("Replace")), this);
  mYesButton->setObjectName(QStringLiteral("yesButton"));
  mYesButton->setAutoDefault(false);
  buttons->addWidget(mNoButton);
  buttons->addWidget(mYesButton);
  layout->addLayout(buttons);
  connect(mYesButton, &QPushButton::clicked, this, [this] { yesClicked(); });
  connect(mNoButton, &QPushButton::clicked, this, [this] { noClicked(); });
  if (!one) createRadioButtonMatrix();
}

void ReplacementDeviceViewController::createRadioButtonMatrix() {
  auto* column = new QVBoxLayout(mOldDevicesView);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  mRadioGroup = new QButtonGroup(this);
  for (int row = 0; row < mOldDevices.size(); ++row) {
    const ClientDevice& old = mOldDevices.at(row);
    // Every row names its device's serial number (the unit id for one without), which the user reads
    // on the device: names alone tell two of one name apart by nothing, and a row without it among
    // rows with it leaves the user to guess.
    const QString serial = old.serialNumber().isEmpty() ? QString::number(old.unitID()) : old.serialNumber();
    const QString title =
        QStringLiteral("%1 (%2)").arg(old.name(), fillText(QStringLiteral("SerialNumberFormat"), {serial}));
    auto* button = new QRadioButton(title, mOldDevicesView);
    button->setObjectName(QStringLiteral("oldDeviceRadioButton"));
    mRadioGroup->addButton(button, row);
    column->addWidget(button);
    mRadioButtons << button;
  }
  // As wide as the longest title needs, at least the row's width.
  int width = kRadioRowWidth;
  for (QRadioButton* button : std::as_const(mRadioButtons)) width = std::max(width, button->sizeHint().width());
  for (QRadioButton* button : std::as_const(mRadioButtons)) button->setFixedSize(width, kRadioRowHeight);
  mOldDevicesView->setFixedSize(width, kRadioRowHeight * int(mOldDevices.size()));
  // None is chosen for the user (one of them may be the device in use): Replace waits for a choice.
  mYesButton->setEnabled(false);
  connect(mRadioGroup, &QButtonGroup::idClicked, this, [this](int row) { radioButtonPressed(row); });
}

void ReplacementDeviceViewController::radioButtonPressed(int row) {
  if (row < 0 || row >= mOldDevices.size()) return;
  mOldDevice = mOldDevices.at(row);
  if (row < mRadioButtons.size()) mRadioButtons.at(row)->setChecked(true);
  mYesButton->setEnabled(true);
}

void ReplacementDeviceViewController::yesClicked() {
  if (!mOldDevice) return;  // nothing chosen
  if (mDeviceData) {
    mDeviceData->setReplacementDevice(mOldDevice);
    mDeviceData->setFriendlyName(mOldDevice->name());
  }
  moveOn();
}

void ReplacementDeviceViewController::noClicked() { moveOn(); }

void ReplacementDeviceViewController::moveOn() {
  if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->navigateToNextStep();
}
