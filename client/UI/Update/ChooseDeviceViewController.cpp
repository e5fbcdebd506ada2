#include "client/UI/Update/ChooseDeviceViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kGlobalBannerType = 0;

}  // namespace

// ---- The page

ChooseDeviceViewController::ChooseDeviceViewController(QHash<quint32, QVariantList> unitIdToUpdates,
                                                       QList<ClientDevice> compatibleDevices,
                                                       const PageContext& context, ServiceClient& client,
                                                       WebInstallManifestDetails manifestDetails,
                                                       WebInstallAgent* webInstallAgent, QWidget* parent)
    : QWidget(parent),
      mUnitIdToUpdates(std::move(unitIdToUpdates)),
      mCompatibleDevices(std::move(compatibleDevices)),
      mManifestDetails(std::move(manifestDetails)),
      mDisplayName(mManifestDetails.updateName()),
      mWebInstallAgent(webInstallAgent),
      mContext(context),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  for (const ClientDevice& device : mCompatibleDevices) mDeviceItems.append(ChooseDeviceModel(device));
  buildViews();
}

ChooseDeviceViewController::~ChooseDeviceViewController() {
  if (mInstallNotification && mContext.notificationCenter)
    mContext.notificationCenter->dismissNotification(mInstallNotification);
}

int ChooseDeviceViewController::heightOfRow(int row) const {
  return row >= 0 && row < mDeviceItems.size() ? kDeviceRowHeight : kAddRowHeight;
}

void ChooseDeviceViewController::buildViews() {
  PageFrame frame(this, "ChooseDeviceViewController", QString());
  QLabel* header =
      frame.title(localizedString(QStringLiteral("ChooseADevice")), "chooseDeviceHeader", title_level::kPage);
  QLabel* subtitle =
      frame.message(fillText(QStringLiteral("InstallOnOneOfYourDevices"), {mDisplayName}), "chooseDeviceSubtitle");
  const bool anyDevice = !mDeviceItems.isEmpty();
  header->setVisible(anyDevice);
  subtitle->setVisible(anyDevice);

  auto* scrollView = new QScrollArea(this);
  scrollView->setObjectName(QStringLiteral("scrollView"));
  scrollView->setWidgetResizable(true);
  scrollView->setFrameShape(QFrame::NoFrame);
  auto* table = new QWidget;
  table->setObjectName(QStringLiteral("tableView"));
  auto* rows = new QVBoxLayout(table);
  rows->setSpacing(0);
  for (int row = 0; row < mDeviceItems.size(); ++row) {
    const ChooseDeviceModel& item = mDeviceItems.at(row);
    auto* cell = new QWidget(table);
    cell->setObjectName(QStringLiteral("DeviceCell"));
    cell->setFixedHeight(kDeviceRowHeight);
    auto* line = new QHBoxLayout(cell);
    auto* image = new QLabel(cell);
    image->setObjectName(QStringLiteral("deviceImageView"));
    image->setFixedSize(kDeviceRowHeight - 8, kDeviceRowHeight - 8);
    if (!item.image().isNull())
      image->setPixmap(add_device_images::fittedPicture(QPixmap::fromImage(item.image()), image->size(),
                                                        image->devicePixelRatioF()));
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(item.displayName(), cell);
    name->setObjectName(QStringLiteral("deviceNicknameField"));
    auto* serial = new QLabel(item.serialDisplay(), cell);
    serial->setObjectName(QStringLiteral("serialNumberField"));
    texts->addWidget(name);
    texts->addWidget(serial);
    auto* choose = new QPushButton(localizedString(QStringLiteral("Install")), cell);
    choose->setObjectName(QStringLiteral("deviceButton"));
    line->addWidget(image);
    line->addLayout(texts, 1);
    line->addWidget(choose);
    connect(choose, &QPushButton::clicked, this, [this, row] { deviceButtonPressed(row); });
    rows->addWidget(cell);
  }
  auto* add = new LinkButton(localizedString(QStringLiteral("AddADevice")), table);
  add->setObjectName(QStringLiteral("AddADeviceCell"));
  add->setFixedHeight(kAddRowHeight);
  connect(add, &QPushButton::clicked, this, &ChooseDeviceViewController::addDeviceButtonPressed);
  rows->addWidget(add);
  rows->addStretch();
  scrollView->setWidget(table);
  frame.column()->addWidget(scrollView, 1);

  QPushButton* cancelButton =
      frame.addButton(new QPushButton(localizedString(QStringLiteral("Cancel")), this), "cancelButton");
  connect(cancelButton, &QPushButton::clicked, this, &ChooseDeviceViewController::cancelButtonPressed);
  // Without devices the table moves up into the header's place.
  frame.column()->setSpacing(anyDevice ? 6 : 0);
}

void ChooseDeviceViewController::postBanner() {
  if (!mContext.notificationCenter) return;
  const QString source = mManifestDetails.sourceURL() ? mManifestDetails.sourceURL()->toString() : QString();
  PageNotificationPtr banner;
  if (!mDeviceItems.isEmpty()) {
    if (mManifestDetails.contentSource() == 0) return;
    const QString text = localizedString(QStringLiteral("InstallingPartOfContentFromSource")) + QLatin1Char(' ') +
                         fillText(QStringLiteral("InstallingContentFromSource"), {mDisplayName, source});
    banner = PageNotification::notificationWithDisplayText(text, kGlobalBannerType, kBannerDisplayInformation);
  } else {
    banner = PageNotification::notificationWithDisplayText(
        fillText(QStringLiteral("YouNeedToAddDevice"), {mDisplayName, source}), kGlobalBannerType,
        kBannerDisplayWarning);
  }
  if (mInstallNotification) mContext.notificationCenter->dismissNotification(mInstallNotification);
  mInstallNotification = banner;
  mContext.notificationCenter->postNotification(banner);
}

void ChooseDeviceViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  mListening.start();
  postBanner();
}

void ChooseDeviceViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mListening.stop();
  if (mInstallNotification && mContext.notificationCenter)
    mContext.notificationCenter->dismissNotification(mInstallNotification);
  mInstallNotification.reset();
}

void ChooseDeviceViewController::handOver(const UpdateGroup& group, const ClientDevice& device) {
  if (mWebInstallAgent)
    mWebInstallAgent->navigateAndInstallUpdates(mUnitIdToUpdates.value(group.deviceId()), group, device);
}

void ChooseDeviceViewController::deviceButtonPressed(int row) {
  if (row < 0 || row >= mDeviceItems.size()) return;
  const ClientDevice& device = mDeviceItems.at(row).device();
  DLOG_INFO("ChooseDeviceViewController - device pressed: {}", device.unitID());
  ConnectDeviceWindowController::showModalForDevice(device.unitID(), mClient, this, [this, device](int answer) {
    if (answer == ConnectDeviceWindowController::kConnected) deviceChosen(device);
  });
}

void ChooseDeviceViewController::deviceChosen(const ClientDevice& device) {
  IPCServiceProtocol* service = mClient.service();
  const std::optional<UpdateGroup> group = service ? service->updatesForDevice(device.unitID()) : std::nullopt;
  if (group) return handOver(*group, device);
  mWaitingForUpdates = true;
  mSelectedDevice = device;
  if (service) service->checkUpdatesForDevice(device.unitID());
}

void ChooseDeviceViewController::updatesAvailable(const UpdateGroup& group) {
  if (!mWaitingForUpdates || !mSelectedDevice || group.deviceId() != mSelectedDevice->unitID()) return;
  mWaitingForUpdates = false;
  handOver(group, *mSelectedDevice);
}

void ChooseDeviceViewController::updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) {
  if (!error || !mWaitingForUpdates || !mSelectedDevice || unitID != mSelectedDevice->unitID()) return;
  mWaitingForUpdates = false;
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerError"), QString(), {}}, this);
}

void ChooseDeviceViewController::addDeviceButtonPressed() {
  if (!mContext.navigationController) return;
  QWidget* search =
      doors::open<doors::DeviceSearchPage>(mContext, {.findAntDevices = true, .webInstallAgent = mWebInstallAgent});
  mContext.navigationController->pushViewController(search, true);
}

void ChooseDeviceViewController::cancelButtonPressed() {
  if (mWebInstallAgent) mWebInstallAgent->exitFlow();
  if (mContext.navigationController) mContext.navigationController->popToRootViewControllerAnimated(true);
}
