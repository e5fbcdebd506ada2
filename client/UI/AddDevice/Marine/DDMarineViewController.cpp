#include "client/UI/AddDevice/Marine/DDMarineViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/AddDevice/DDViewProvider.h"
#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/AddDevice/Marine/MarineRegistration.h"
#include "client/UI/AddDevice/Marine/MarineRegistrationFailedViewController.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace marine_registration;

namespace {

std::optional<Account> accountOf(ActiveItem& activeItem) {
  const AccountPtr account = activeItem.account();
  return account ? std::optional<Account>(*account) : std::nullopt;
}

void openAddVesselWizard(const MarineRowContext& context, ServiceClient& client,
                         AddVesselWizardViewController::Products products) {
  if (!context.navController || !context.notificationVC) return;
  context.navController->pushViewController(
      new AddVesselWizardViewController(*context.navController, *context.notificationVC, std::move(products), client,
                                        PendingItem::sharedInstance()),
      true);
}

void tellProgress(const MarineRowContext& context, bool adding) {
  if (context.delegate) context.delegate->progressChanged(adding);
}

QLabel* plainLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// ---- What both rows share

DDMarineRow::DDMarineRow(ClientDeviceInfo device, const QString& nibName, const MarineRowContext& context,
                         QWidget* parent)
    : DetectedItemViewController(device.unitID(), nibName, parent),
      mDevice(std::move(device)),
      mContext(context),
      mIpcClient(context.ipcClient ? *context.ipcClient : ServiceClient::shared()),
      mOAuthUtil(context.oAuthUtil ? *context.oAuthUtil : OAuthUtil::sharedInstance()),
      mAccount(accountOf(context.activeItem ? *context.activeItem : ActiveItem::sharedInstance())),
      mListening(mIpcClient) {}

DDMarineRow::~DDMarineRow() = default;

void DDMarineRow::startListening(std::shared_ptr<IPCClientListener> listener) {
  mListening.listenWith(std::move(listener));
  mListening.start();
}

void DDMarineRow::setAddButton(QPushButton* button) {
  mAddButton = button;
  connect(this, &DetectedItemViewController::addingItemToOstrelChanged, mAddButton,
          [this](bool adding) { mAddButton->setEnabled(!adding && !mWaitingOnService); });
}

QLabel* DDMarineRow::addUnitIdField(const char* objectName, QWidget* parent) {
  mUnitId = plainLabel(objectName, parent);
  mUnitId->setText(MarineDeviceListWindowController::unitIdText(mDevice.unitID()));
  return mUnitId;
}

void DDMarineRow::setBusy(bool busy) {
  mWaitingOnService = busy;
  if (mAddButton) mAddButton->setEnabled(!busy && !addingItemToOstrel());
  tellProgress(mContext, busy);
}

void DDMarineRow::add(AddVesselWizardViewController::Products products) {
  if (mWaitingOnService) return;
  if (!mAccount) return openAddVesselWizard(mContext, mIpcClient, std::move(products));
  setBusy(true);
  QPointer<DDMarineRow> self(this);
  withFreshSignIn(
      mOAuthUtil, *mAccount, this,
      [self] {
        if (self) self->sendRegistration();
      },
      [self] {
        if (self) self->setBusy(false);
      });
}

bool DDMarineRow::serviceMissing() {
  if (mIpcClient.service()) return false;
  setBusy(false);
  showGenericMarineDeviceRegistrationError();
  return true;
}

void DDMarineRow::showGenericMarineDeviceRegistrationError() {
  postErrorBanner(mContext.notificationVC, localizedString(QStringLiteral("RegisterDeviceError")));
  navigateToAccount(mAccount ? mAccount->customerGuid() : QString());
}

// ---- The marine device row

DDMarineViewController::DDMarineViewController(ClientDeviceInfo device, const MarineRowContext& context,
                                               QWidget* parent)
    : DDMarineRow(std::move(device), QStringLiteral("DDMarineViewController"), context, parent) {
  const Frame frame = layOutFrame();
  const ClientDeviceInfo& shown = this->device();
  if (!shown.imageUrl().isEmpty()) {
    QPointer<QLabel> view(frame.deviceImage);
    imageFetcher()(QUrl(shown.imageUrl()), [view](const QImage& image) {
      if (view && !image.isNull())
        view->setPixmap(QPixmap::fromImage(
            image.scaled(kPictureHeight, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
  } else if (!shown.imagePath().isEmpty()) {
    frame.deviceImage->setPixmap(add_device_images::devicePicture(shown.imagePath(), kPictureHeight));
  } else {
    frame.deviceImage->setPixmap(
        add_device_images::serviceImage(QStringLiteral("DefaultGraphics_Marine"), kPictureHeight));
  }
  frame.model->setText(shown.model());
  QLabel* unitId = addUnitIdField("unitId", frame.borderBox);
  frame.texts->insertStretch(0, 1);
  frame.texts->addWidget(unitId);
  frame.texts->addStretch(1);
  auto* addButton = new PrimaryButton(localizedString(QStringLiteral("AddDevice")), frame.borderBox);
  addButton->setObjectName(QStringLiteral("addButton"));
  addButton->setAccessibleName(
      actionOn(addButton->text(), fillText(QStringLiteral("NameAndDetail"), {shown.model(), unitId->text()})));
  frame.row->addWidget(addButton);
  connect(addButton, &QPushButton::clicked, this, &DDMarineViewController::addButtonPressed);
  setAddButton(addButton);
  // The service's registration answers, while the row exists.
  auto listener = std::make_shared<FunctionListener>(this);
  listener->onRegisterDevicesToCustomerComplete = [this](const std::optional<RegisterDeviceResponse>& response,
                                                         const QString& customerGuid, const std::optional<Error>&) {
    registerDevicesToCustomerComplete(response, customerGuid);
  };
  startListening(std::move(listener));
}

void DDMarineViewController::addButtonPressed() {
  AddVesselWizardViewController::Products products;
  products.deviceInfo = device();
  add(std::move(products));
}

void DDMarineViewController::registerMarineDevice() {
  RegisterDeviceRequest request;
  request.setCustomerGuid(account()->customerGuid());
  QList<quint32> unitIds{device().unitID()};
  if (device().deviceNetwork())
    for (const qint64 unit : device().deviceNetwork()->unitIds()) unitIds << quint32(unit);
  request.setUnitIds(unitIds);
  DLOG_INFO("DDMarineViewController - registering {} unit(s) to the account", unitIds.size());
  if (!serviceMissing()) ipcClient().service()->registerDevicesToCustomer(request);
}

void DDMarineViewController::registerDevicesToCustomerComplete(const std::optional<RegisterDeviceResponse>& response,
                                                               const QString& customerGuid) {
  if (!account() || customerGuid != account()->customerGuid()) return;
  if (!response) {
    setBusy(false);
    return showGenericMarineDeviceRegistrationError();
  }
  if (response->deviceRegistrations().isEmpty()) return;
  const MarineDevice registration = response->deviceRegistrations().first();
  if (registration.unitId() != device().unitID()) return;
  const int status = int(registration.registrationStatus());
  const QString guid = account()->customerGuid();
  if (status == DeviceRegistrationStatusSuccess || status == DeviceRegistrationStatusSuccessNoContentAdded) {
    postSuccessBanner(notificationVC(), fillText(QStringLiteral("DeviceIsNowRegistered"), {device().model()}));
    return navigateToAccount(guid, status);
  }
  QPointer<QWidget> parent(window());
  if (status == DeviceRegistrationStatusUnknown) {
    const QString model = device().model();
    const QImage image = deviceImage()->pixmap().toImage();
    navigateToAccount(guid);
    QTimer::singleShot(UIConstants::scaledMilliseconds(DDMarineViewController::kFailureWindowDelaySeconds), qApp,
                       [parent, model, image] {
                         MarineDeviceListWindowController::run(
                             parent, localizedString(QStringLiteral("MarineRegistrationFailedHeader")),
                             localizedString(QStringLiteral("ContactCustomerCareForMoreInfo")),
                             {new MarineDeviceModelViewController(model, image)}, true);
                       });
    return;
  }
  navigateToAccount(guid, status);
  if (status != DeviceRegistrationStatusAlreadyRegistered) return;
  const MarineDeviceAccessoryItem item(device().model(), registration.unitId(), device().imagePath());
  QTimer::singleShot(0, qApp, [parent, item] {
    DialogRunner::shared().open(new MarineRegistrationFailedAlert(
                                    QStringLiteral("UnableToRegister"),
                                    QStringLiteral("MarineDashboardRegistrationFailedDescription"), {item}, parent),
                                parent);
  });
}

// ---- The vessel row

DDVesselViewController::DDVesselViewController(ClientDeviceInfo device,
                                               const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                               const QList<NetworkChartInfo>& networkCharts,
                                               const MarineRowContext& context, QWidget* parent)
    : DDMarineRow(std::move(device), QStringLiteral("DDVesselViewController"), context, parent) {
  for (const NetworkDeviceInfo& info : networkDeviceInfos) mNetworkDeviceInfos.insert(info.unitId(), info);
  // The device found stands for itself, in place of the server's entry.
  mNetworkDeviceInfos.insert(this->device().unitID(), NetworkDeviceInfo::fromClientDeviceInfo(this->device()));
  for (const NetworkChartInfo& chart : networkCharts)
    mNetworkCharts.insert(chart.qmvProduct().qmvEncodedString(), chart);

  const Frame frame = layOutFrame();
  registerHubImages();
  frame.deviceImage->setObjectName(QStringLiteral("vesselImage"));
  frame.deviceImage->setPixmap(
      ostrel_images::image(QStringLiteral("Ostrel_MyBoat_Blue"), {kPictureHeight, kPictureHeight}));
  frame.model->setObjectName(QStringLiteral("vesselTextField"));
  frame.model->setText(localizedString(QStringLiteral("Vessel")));
  QLabel* model = plainLabel("modelTextField", frame.borderBox);
  model->setText(this->device().model());
  QLabel* unitId = addUnitIdField("unitIdTextField", frame.borderBox);
  frame.texts->insertStretch(0, 1);
  frame.texts->addWidget(model);
  frame.texts->addWidget(unitId);
  frame.texts->addStretch(1);
  mViewAllProductsButton = new QPushButton(localizedString(QStringLiteral("ViewAllProductsFound")), frame.borderBox);
  mViewAllProductsButton->setObjectName(QStringLiteral("viewAllProductsButton"));
  auto* addVesselButton = new PrimaryButton(localizedString(QStringLiteral("AddVessel")), frame.borderBox);
  addVesselButton->setObjectName(QStringLiteral("addVesselButton"));
  frame.row->addWidget(mViewAllProductsButton);
  frame.row->addWidget(addVesselButton);
  connect(mViewAllProductsButton, &QPushButton::clicked, this, &DDVesselViewController::viewAllProductsPressed);
  connect(addVesselButton, &QPushButton::clicked, this, &DDVesselViewController::addVesselPressed);
  setAddButton(addVesselButton);
  // The service's registration answers, while the row exists.
  auto listener = std::make_shared<FunctionListener>(this);
  listener->onRegisterVesselToCustomerComplete = [this](const std::optional<RegisterVesselResponse>& response,
                                                        const QString& customerGuid, const std::optional<Error>&) {
    registerVesselToCustomerComplete(response, customerGuid);
  };
  startListening(std::move(listener));
}

void DDVesselViewController::viewAllProductsPressed() {
  MarineDeviceListWindowController::run(window(), localizedString(QStringLiteral("ProductsFound")),
                                        localizedString(QStringLiteral("HeresWhatWeFound")),
                                        mNetworkDeviceInfos.values(), mNetworkCharts.values(), false);
}

void DDVesselViewController::addVesselPressed() {
  AddVesselWizardViewController::Products products;
  products.deviceInfo = device();
  products.networkDeviceInfos = mNetworkDeviceInfos;
  products.networkChartInfos = mNetworkCharts;
  add(std::move(products));
}

void DDVesselViewController::registerMarineVessel() {
  RegisterVesselRequest request;
  request.setUnitIds(mNetworkDeviceInfos.keys());
  request.setQmvEncodedStrings(mNetworkCharts.keys());
  request.setCustomerGuid(account()->customerGuid());
  DLOG_INFO("DDVesselViewController - registering {} unit(s) and {} card(s) to the account", mNetworkDeviceInfos.size(),
            mNetworkCharts.size());
  if (!serviceMissing()) ipcClient().service()->registerVesselToCustomer(request);
}

void DDVesselViewController::registerVesselToCustomerComplete(const std::optional<RegisterVesselResponse>& response,
                                                              const QString& customerGuid) {
  if (!account() || customerGuid != account()->customerGuid()) return;
  if (!response || (response->cardRegistrations().isEmpty() && response->deviceRegistrations().isEmpty())) {
    setBusy(false);
    return showGenericMarineDeviceRegistrationError();
  }
  const qsizetype total = mNetworkDeviceInfos.size() + mNetworkCharts.size();
  const VesselRegistrationTally tally = tallyVesselRegistration(
      *response,
      [this](quint32 unitId) -> std::optional<NetworkDeviceInfo> {
        const auto found = mNetworkDeviceInfos.constFind(unitId);
        if (found == mNetworkDeviceInfos.constEnd()) return std::nullopt;
        return *found;
      },
      [this](const QString& qmvCode) -> std::optional<NetworkChartInfo> {
        const auto found = mNetworkCharts.constFind(qmvCode);
        if (found == mNetworkCharts.constEnd()) return std::nullopt;
        return *found;
      });
  if (tally.unmatched == total) return showGenericMarineDeviceRegistrationError();
  const qsizetype registered = tally.registeredDevices.size() + tally.registeredCharts.size();
  if (registered > 0)
    postProductsRegisteredBanner(
        notificationVC(), this,
        localizedString(registered == total ? QStringLiteral("SetupComplete") : QStringLiteral("RegistrationComplete")),
        tally.registeredDevices, tally.registeredCharts);
  navigateToAccount(account()->customerGuid(), tally.contentAdded ? DeviceRegistrationStatusSuccess
                                               : registered > 0   ? DeviceRegistrationStatusSuccessNoContentAdded
                                                                  : DeviceRegistrationStatusAlreadyRegistered);
  if (!tally.failedDevices.isEmpty() || !tally.failedCharts.isEmpty())
    MarineDeviceListWindowController::run(window(), localizedString(QStringLiteral("MarineRegistrationFailedHeader")),
                                          localizedString(QStringLiteral("ContactCustomerCareForMoreInfo")),
                                          tally.failedDevices, tally.failedCharts, true);
}
