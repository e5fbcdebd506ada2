#include "client/UI/Dashboard/PurchasePodViewController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString mapName(const QVariant& map) {
  if (map.metaType() == QMetaType::fromType<MapUpdate>()) return map.value<MapUpdate>().displayName();
  if (map.metaType() == QMetaType::fromType<ComputerMapUpdate>()) return map.value<ComputerMapUpdate>().displayName();
  if (const auto key = update_items::updateKey(map)) return key->identifier();
  return map.toMap().value(QStringLiteral("displayName"), map.toString()).toString();
}

}  // namespace

PurchasePodViewController::PurchasePodViewController(DashboardViewController* dashboard,
                                                     NavigationController& navController, ServiceClient& client,
                                                     std::optional<UpdateGroup> updateGroup,
                                                     BannerBar* notificationCenter,
                                                     UpdateCheckHelper& updateCheckHelper, ActiveItem& activeItem,
                                                     QWidget* parent)
    : DashboardPodController(QStringLiteral("PurchasePodViewController"), dashboard, kPodTypePurchase, activeItem,
                             parent),
      mNavController(navController),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mUpdateGroup(std::move(updateGroup)),
      mNotificationCenter(notificationCenter),
      mUpdateCheckHelper(&updateCheckHelper),
      mPodDevice(device()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPod);
  auto* top = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  mTitleField = new QLabel(this);
  mTitleField->setObjectName(QStringLiteral("titleField"));
  setBoldFont(mTitleField, title_level::kPod);
  mLastCheckLabel = new QLabel(this);
  mLastCheckLabel->setObjectName(QStringLiteral("lastUpdateCheckField"));
  mLastCheckLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
  texts->addWidget(mTitleField);
  texts->addWidget(mLastCheckLabel);
  top->addLayout(texts, 1);
  // The program's refresh picture: the font's arrow glyph drew a few pixels high.
  registerHubImages();
  mRefreshButton = new QPushButton(this);
  mRefreshButton->setIcon(ostrel_images::image(QStringLiteral("Ostrel_Icon_Refresh_10.gif")));
  mRefreshButton->setIconSize(QSize(16, 16));
  mRefreshButton->setObjectName(QStringLiteral("refreshButton"));
  mRefreshButton->setFlat(true);
  mRefreshButton->setToolTip(localizedString(QStringLiteral("CheckForUpdates")));
  mRefreshButton->setAccessibleName(localizedString(QStringLiteral("CheckForUpdates")));
  connect(mRefreshButton, &QPushButton::clicked, this, &PurchasePodViewController::checkForUpdatesPressed);
  top->addWidget(mRefreshButton, 0, Qt::AlignTop);
  layout->addLayout(top);
  mPurchasableButton = new QPushButton(this);
  mPurchasableButton->setObjectName(QStringLiteral("purchasableButton"));
  connect(mPurchasableButton, &QPushButton::clicked, this, &PurchasePodViewController::purchasableButtonPressed);
  layout->addWidget(mPurchasableButton, 0, Qt::AlignLeft);
  // The pod's action first, then the check again.
  QWidget::setTabOrder(mPurchasableButton, mRefreshButton);

  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  mContainerView->addWidget(new QWidget(mContainerView));
  mReinstallsView = new QWidget(mContainerView);
  mReinstallsView->setObjectName(QStringLiteral("reinstallsView"));
  auto* reinstalls = new QVBoxLayout(mReinstallsView);
  reinstalls->setContentsMargins(margin_set::kGapAbove);
  mTableHeaderField = new QLabel(mReinstallsView);
  mTableHeaderField->setObjectName(QStringLiteral("tableHeaderField"));
  reinstalls->addWidget(mTableHeaderField);
  mReinstallsTable = new QVBoxLayout;
  reinstalls->addLayout(mReinstallsTable);
  mContainerView->addWidget(mReinstallsView);
  layout->addWidget(mContainerView);

  mLastUpdateCheckField = mUpdateCheckHelper->formattedLastCheckTime();
  mLastCheckLabel->setText(mLastUpdateCheckField);
  const bool hasReinstalls = mUpdateGroup && !mUpdateGroup->mapReinstalls().isEmpty();
  mTableHeaderField->setText(
      text(hasReinstalls && mUpdateGroup->mapReinstalls().size() >= 2 ? "InstalledMaps" : "InstalledMap"));
  if (hasReinstalls) mContainerView->setCurrentWidget(mReinstallsView);
  refreshTitle();
  resetReinstallTableWithUpdateGroup(mUpdateGroup);
}

PurchasePodViewController::~PurchasePodViewController() {
  mListening.stop();
  observeHelper(false);
}

quint32 PurchasePodViewController::unitID() const { return mPodDevice ? mPodDevice->unitID() : 0; }

void PurchasePodViewController::refreshTitle() {
  if (mIsCheckingForUpdates) {
    mTitleField->setText(text("CheckingForUpdates"));
    return;
  }
  const qsizetype forSale = mUpdateGroup ? mUpdateGroup->mapsForSale().size() : 0;
  mTitleField->setText(text(forSale < 2 ? "PurchaseUpdateHeader" : "PurchaseMultiUpdateHeader"));
}

QString PurchasePodViewController::titleText() const { return mTitleField->text(); }
QString PurchasePodViewController::tableHeaderText() const { return mTableHeaderField->text(); }

QPushButton* PurchasePodViewController::mapOptionsButtonAt(int row) const {
  return row >= 0 && row < mRowButtons.size() ? mRowButtons.at(row) : nullptr;
}

void PurchasePodViewController::resetReinstallTableWithUpdateGroup(const std::optional<UpdateGroup>& group) {
  mUpdateGroup = group;
  mReinstallMaps = group ? update_items::valuesOf(group->mapReinstalls()) : QVariantList();
  for (QPushButton* button : std::as_const(mRowButtons)) button->parentWidget()->deleteLater();
  mRowButtons.clear();
  while (QLayoutItem* item = mReinstallsTable->takeAt(0)) delete item;
  const QString mapLabel = text("MapLabel");
  for (int row = 0; row < mReinstallMaps.size(); ++row) {
    auto* cell = new QWidget(mReinstallsView);
    cell->setObjectName(QStringLiteral("MainCell"));
    auto* cellLayout = new QHBoxLayout(cell);
    constexpr QMargins kCellLine{0, 2, 0, 2};
    cellLayout->setContentsMargins(kCellLine);
    auto* label = new QLabel(QStringLiteral("%1 %2").arg(mapLabel, mapName(mReinstallMaps.at(row))), cell);
    cellLayout->addWidget(label, 1);
    auto* button = new QPushButton(text("MapOptions"), cell);
    button->setObjectName(QStringLiteral("mapOptionsButton"));
    // Every map's row has one: a screen reader reads which map's options it opens.
    button->setAccessibleName(actionOn(button->text(), mapName(mReinstallMaps.at(row))));
    connect(button, &QPushButton::clicked, this, [this, button] { viewMapOptionsPressed(button); });
    cellLayout->addWidget(button);
    mReinstallsTable->addWidget(cell);
    mRowButtons << button;
  }
  updateGeometry();
  if (DashboardViewController* board = dashboard()) board->updateTableCells();
}

// ---- Page life

void PurchasePodViewController::viewWillAppear(bool) {
  mListening.start();
  observeHelper(true);
  if (IPCServiceProtocol* service = mClient.service(); service && mPodDevice) {
    if (const auto fresh = service->getManagedDeviceWithID(unitID()))
      mPodDevice = std::make_shared<const ClientDevice>(*fresh);
  }
  mPurchasableButton->setText(text("SeePricing"));
}

void PurchasePodViewController::viewWillDisappear(bool) {
  mListening.stop();
  observeHelper(false);
  // An open country window closes as cancelled.
  if (mCountrySelectWC) endDialog(mCountrySelectWC, kCountryWindowCancelled);
}

void PurchasePodViewController::observeHelper(bool observe) {
  for (const auto& connection : std::as_const(mHelperConnections)) disconnect(connection);
  mHelperConnections.clear();
  if (!observe || !mUpdateCheckHelper) return;
  mHelperConnections << connect(mUpdateCheckHelper, &UpdateCheckHelper::formattedLastCheckTimeChanged, this,
                                [this](const QString& text) {
                                  mLastUpdateCheckField = text;
                                  mLastCheckLabel->setText(text);
                                });
  mHelperConnections << connect(mUpdateCheckHelper, &UpdateCheckHelper::isCheckingForUpdatesChanged, this,
                                &PurchasePodViewController::helperCheckingChanged);
}

void PurchasePodViewController::helperCheckingChanged(bool checking) {
  mIsCheckingForUpdates = checking;
  if (checking) resetReinstallTableWithUpdateGroup(std::nullopt);
  refreshTitle();
}

// ---- Listener callbacks

void PurchasePodViewController::updateCheckStartedForDevice(quint32 unitID) {
  if (unitID == this->unitID()) resetReinstallTableWithUpdateGroup(std::nullopt);
}

void PurchasePodViewController::updateCheckForDevice(quint32 unitID) {
  if (unitID == this->unitID()) resetReinstallTableWithUpdateGroup(std::nullopt);
}

void PurchasePodViewController::updatesAvailable(const UpdateGroup& group) {
  if (group.deviceId() == unitID()) resetReinstallTableWithUpdateGroup(group);
}

void PurchasePodViewController::updateStateChanged(quint32 unitID) {
  if (unitID != this->unitID()) return;
  IPCServiceProtocol* service = mClient.service();
  if (!service) return;
  if (const auto group = service->updatesForDevice(unitID)) updatesAvailable(*group);
}

// ---- Actions

void PurchasePodViewController::viewMapOptionsPressed(QPushButton* button) {
  DLOG_INFO("PurchasePodVC: viewMapOptionsPressed");
  const qsizetype row = mRowButtons.indexOf(button);
  if (row < 0 || row >= mReinstallMaps.size() || !mUpdateGroup) return;
  const QVariant map = mReinstallMaps.at(row);
  DLOG_INFO("PurchasePodVC - Opening options for map: {}", mapName(map));
  MapOptionsOffer offer;
  if (map.metaType() == QMetaType::fromType<MapUpdate>()) offer.mapUpdate = map.value<MapUpdate>();
  else if (map.metaType() == QMetaType::fromType<ComputerMapUpdate>())
    offer.computerUpdate = map.value<ComputerMapUpdate>();
  else return;
  if (!mNotificationCenter) return;
  mNavController.pushViewController(
      new MapOptionsViewController(mClient, mNavController, *mNotificationCenter, activeItem(), offer, *mUpdateGroup),
      true);
}

void PurchasePodViewController::checkForUpdatesPressed() {
  if (mIsCheckingForUpdates) return;
  DLOG_INFO("PurchasePodVC: checkForUpdatesPressed");
  mUpdateCheckHelper->startCheckingForUpdates();
  if (IPCServiceProtocol* service = mClient.service()) service->checkUpdatesForDevice(unitID());
}

void PurchasePodViewController::purchasableButtonPressed() {
  DLOG_INFO("PurchasePodVC: purchasableButtonPressed - view purchase options");
  // A check that started since the pod was shown has cleared its group; until it ends, the maps
  // for sale are those of the device's last group, which the service still holds.
  std::optional<UpdateGroup> group = mUpdateGroup;
  if (!group)
    if (IPCServiceProtocol* service = mClient.service()) group = service->updatesForDevice(unitID());
  const QStringList partNumbers = partNumbersOfMapsForSale(group ? group->mapsForSale() : QList<PurchasableMap>());
  chooseCheckoutCountry(
      this, {.partNumbers = partNumbers, .unitId = unitID()}, "PurchasePodVC",
      [this, partNumbers](const std::optional<WlcCountry>& country) {
        if (!country) return;
        QWidget* page = doors::open<doors::WlcOptionsPage>(
            PageContext{&mNavController, mNotificationCenter},
            {.country = country, .partNumbersForSale = partNumbers, .unitId = unitID()});
        mNavController.pushViewController(page, true);
      },
      &mCountrySelectWC);
}
