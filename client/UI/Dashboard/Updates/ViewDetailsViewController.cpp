#include "client/UI/Dashboard/Updates/ViewDetailsViewController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Dashboard/Updates/SyncUpdateDetailsViewController.h"
#include "client/UI/Dashboard/Updates/UpdateDetailsViewController.h"
#include "client/UI/Dashboard/Updates/ZantrioAppUpdateDetailsViewController.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/OptionalMapsDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr quint64 kWatchAppType = 0x8000;
constexpr quint64 kSyncQueueType = 0x400;
constexpr int kConnectIndicatorDelayMs = 200;

}  // namespace

ViewDetailsViewController::ViewDetailsViewController(const UpdateGroup& group, ServiceClient& client,
                                                     NavigationController& navController, BannerBar* notificationCenter,
                                                     bool isGolfSoftwareUpdateOnly, ActiveItem& activeItem,
                                                     QWidget* parent)
    : QWidget(parent),
      mUpdateGroup(group),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mIsGolfSoftwareUpdateOnly(isGolfSoftwareUpdateOnly),
      mActiveItem(activeItem),
      mDevice(activeItem.device()) {
  setObjectName(QStringLiteral("ViewDetailsViewController"));
  DLOG_INFO("ViewDetailsViewController - loading {}", mDevice ? mDevice->unitID() : 0);
  buildViews();

  const bool antTracker = mDevice && mDevice->capabilities() && mDevice->capabilities()->isAntActivityTracker();
  if (antTracker) {
    mSyncToInstallLabel->setText(text("SyncToInstall"));
    mSyncHelp->setText(text("HowToSync"));
    mInstallAllButton->hide();
    mHelpSyncText->setText(fillText(QStringLiteral("HowToSyncBody"), {mDevice->model()}));
  } else {
    mInstallAllButton->setText(text("InstallAll"));
    mSyncToInstallLabel->hide();
    mSyncHelp->hide();
  }
  initializePods();
}

ViewDetailsViewController::~ViewDetailsViewController() = default;

void ViewDetailsViewController::buildViews() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("tableView"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scrollsItsControls(scroll);
  auto* table = new QWidget(scroll);
  QPalette palette = table->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().controlBackground);
  table->setPalette(palette);
  table->setAutoFillBackground(true);
  mTableLayout = new QVBoxLayout(table);
  mTableLayout->setContentsMargins(0, 0, 0, 0);
  mTableLayout->setSpacing(1);
  mTableLayout->addStretch(1);
  scroll->setWidget(table);
  layout->addWidget(scroll);

  mHeaderView = new QWidget(table);
  mHeaderView->setObjectName(QStringLiteral("headerView"));
  auto* header = new QHBoxLayout(mHeaderView);
  header->setContentsMargins(margin_set::kPanel);
  mUpdatesAvailable = new QLabel(mHeaderView);
  mUpdatesAvailable->setObjectName(QStringLiteral("updatesAvailable"));
  setBoldFont(mUpdatesAvailable, title_level::kDialog);
  header->addWidget(mUpdatesAvailable, 1);
  mSyncToInstallLabel = new QLabel(mHeaderView);
  mSyncToInstallLabel->setObjectName(QStringLiteral("syncToInstallLabel"));
  header->addWidget(mSyncToInstallLabel);
  mSyncHelp = new LinkButton(QString(), mHeaderView);
  mSyncHelp->setObjectName(QStringLiteral("syncHelp"));
  connect(mSyncHelp, &QPushButton::clicked, this, &ViewDetailsViewController::helpClicked);
  header->addWidget(mSyncHelp);
  mInstallAllButton = new QPushButton(mHeaderView);
  mInstallAllButton->setObjectName(QStringLiteral("installAllButton"));
  connect(mInstallAllButton, &QPushButton::clicked, this, &ViewDetailsViewController::installAllPressed);
  header->addWidget(mInstallAllButton);

  mPopover = new QFrame(this, Qt::Popup);
  mPopover->setObjectName(QStringLiteral("popover"));
  mPopover->setFrameShape(QFrame::StyledPanel);
  auto* popoverLayout = new QVBoxLayout(mPopover);
  mHelpSyncText = new QLabel(mPopover);
  mHelpSyncText->setObjectName(QStringLiteral("helpSyncText"));
  mHelpSyncText->setWordWrap(true);
  mHelpSyncText->setMaximumWidth(320);
  popoverLayout->addWidget(mHelpSyncText);
}

void ViewDetailsViewController::initializePods() {
  {
    QMutexLocker lock(&mPodsLock);
    mUpdateCount = 0;
    mPods = {mHeaderView};
    UpdateDetailsInputs inputs;
    inputs.delegate = this;
    inputs.client = &mClient;
    inputs.navController = &mNavController;
    inputs.notificationCenter = mNotificationCenter;
    inputs.activeItem = &mActiveItem;
    inputs.updateGroup = mUpdateGroup;
    const QDateTime expiration = mUpdateGroup.mapExpirationDate();
    if (!mIsGolfSoftwareUpdateOnly) {
      for (const QVariant& map : mUpdateGroup.mapUpdates()) {
        mPods << new UpdateDetailsViewController(inputs, map, expiration);
        ++mUpdateCount;
      }
      for (const UniversalMap& map : mUpdateGroup.universalMapUpdates()) {
        mPods << new UpdateDetailsViewController(inputs, map, expiration);
        ++mUpdateCount;
      }
      for (const QVariant& map : mUpdateGroup.computerOnlyUpdates()) {
        mPods << new UpdateDetailsViewController(inputs, map, std::nullopt);
        ++mUpdateCount;
      }
    }
    for (const FirmwareUpdate& software : mUpdateGroup.recommendedFirmware()) {
      mPods << new UpdateDetailsViewController(inputs, QVariant::fromValue(software), std::nullopt);
      ++mUpdateCount;
    }
    for (const QVariant& cameras : mUpdateGroup.safetyCameraUpdates()) {
      if (cameras.metaType() != QMetaType::fromType<SafetyCameraUpdate>()) continue;
      mPods << new SafetyCameraDetailsViewController(mDevice, cameras.value<SafetyCameraUpdate>(), mClient,
                                                     &mNavController);
      ++mUpdateCount;
    }
    if (!mUpdateGroup.kinexaQueue().isEmpty()) {
      const QList<SyncUpdate> queued = mUpdateGroup.kinexaQueue().values();
      mPods << new SyncUpdateDetailsViewController(this, queued, mClient, &mNavController, mActiveItem, this);
      mUpdateCount += static_cast<quint64>(queued.size());
    }
    if (!mUpdateGroup.zantrioAppUpdates().isEmpty()) {
      QList<AppItem> apps;
      for (const QVariant& value : mUpdateGroup.zantrioAppUpdates()) {
        const auto app = details_rows::appItem(value);
        if (!app) continue;
        apps << *app;
        mAppSelection << value;
      }
      mAppSection = new ZantrioAppUpdateDetailsViewController([this] { updateTableCells(); }, apps, mClient,
                                                              mNavController, mActiveItem);
      mPods << mAppSection.data();
      mUpdateCount += static_cast<quint64>(apps.size());
    }
  }
  updatesAvailableStringFormatter();
  const bool antTracker = mDevice && mDevice->capabilities() && mDevice->capabilities()->isAntActivityTracker();
  if (!antTracker) {
    const auto& software = mUpdateGroup.recommendedFirmware();
    const bool restart =
        std::any_of(software.cbegin(), software.cend(), [](const FirmwareUpdate& f) { return f.requiresRestart(); });
    mInstallAllButton->setHidden(mUpdateCount < 2 || restart);
  }
  reloadTable();
}

void ViewDetailsViewController::reloadTable() {
  QMutexLocker lock(&mPodsLock);
  // The stretch stays last.
  while (mTableLayout->count() > 1) delete mTableLayout->takeAt(0);
  int index = 0;
  for (const QPointer<QWidget>& row : std::as_const(mPods)) {
    if (!row) continue;
    row->setAutoFillBackground(true);
    mTableLayout->insertWidget(index++, row);
    row->show();
  }
}

int ViewDetailsViewController::numberOfRows() const {
  QMutexLocker lock(&mPodsLock);
  return static_cast<int>(mPods.size());
}

QWidget* ViewDetailsViewController::itemForRow(int row) const {
  QMutexLocker lock(&mPodsLock);
  return row >= 0 && row < mPods.size() ? mPods.at(row).data() : nullptr;
}

void ViewDetailsViewController::updatesAvailableStringFormatter() {
  mUpdatesAvailable->setText(fillText(QString::fromLatin1(mUpdateCount == 1 ? "UpdateAvailable" : "UpdatesAvailable"),
                                      {QString::number(mUpdateCount)}));
}

QString ViewDetailsViewController::updatesAvailableText() const { return mUpdatesAvailable->text(); }
bool ViewDetailsViewController::syncHintShown() const { return !mSyncToInstallLabel->isHidden(); }

void ViewDetailsViewController::updateTableCells() {
  ++mTableUpdates;
  mTableLayout->invalidate();
  for (const QPointer<QWidget>& row : std::as_const(mPods)) {
    if (row) row->updateGeometry();
  }
}

void ViewDetailsViewController::decrementUpdateCount() {
  if (mUpdateCount > 0) --mUpdateCount;
  updatesAvailableStringFormatter();
  if (mUpdateCount == 0) mNavController.popViewControllerAnimated(true);
}

void ViewDetailsViewController::addPod(QWidget* row) {
  {
    QMutexLocker lock(&mPodsLock);
    mPods << row;
  }
  reloadTable();
}

void ViewDetailsViewController::removePod(QWidget* row) {
  QMutexLocker lock(&mPodsLock);
  const qsizetype index = mPods.indexOf(row);
  if (index >= 0) mPods.removeAt(index);
  const int shown = row ? mTableLayout->indexOf(row) : -1;
  if (shown < 0 || shown > mTableLayout->count() - 2) {
    DLOG_ERROR("removePod: index ({}) outside bounds (0 - {}), skipping", shown, mTableLayout->count() - 2);
    return;
  }
  delete mTableLayout->takeAt(shown);
  row->hide();
  row->deleteLater();
}

void ViewDetailsViewController::helpClicked() {
  DLOG_INFO("ViewDetailsViewController - Help clicked");
  mPopover->adjustSize();
  mPopover->move(mSyncHelp->mapToGlobal(QPoint(0, -mPopover->height())));
  mPopover->show();
}

// ---- Install all

void ViewDetailsViewController::installAllPressed() {
  const quint32 unitId = mDevice ? mDevice->unitID() : 0;
  DLOG_INFO("ViewDetailsViewController - Install All Pressed {}", unitId);
  if (!mDevice) return;
  QPointer<ViewDetailsViewController> self(this);
  DetailsSteps::shared().ensureConnection(unitId, [self](bool reachable) {
    if (self && reachable) self->installAll();
  });
}

QVariantList ViewDetailsViewController::selectedUpdates() const {
  QVariantList selected;
  QMutexLocker lock(&mPodsLock);
  for (const QPointer<QWidget>& row : mPods) {
    if (!row) continue;
    if (row == mAppSection) {
      selected << mAppSelection;
    } else if (auto* detailsRow = dynamic_cast<DetailsRow*>(row.data())) {
      selected << detailsRow->getSelectedUpdates();
    }
  }
  return selected;
}

void ViewDetailsViewController::installAll() {
  const QVariantList selected = selectedUpdates();
  QList<AppItem> apps;
  bool needsWizard = false;
  for (const QVariant& update : selected) {
    if (update_items::isUniversalMap(update)) {
      needsWizard = true;
      continue;
    }
    const auto app = details_rows::appItem(update);
    const quint64 type = app ? kWatchAppType : update_items::updateType(update);
    if (type == kWatchAppType) {
      if (app) apps << *app;
    } else if (type != kSyncQueueType) {
      needsWizard = true;
    }
  }
  details_rows::allowedApps(
      apps, this, DetailsSteps::shared().askAppPermissions,
      [this, selected, needsWizard](const QList<AppItem>& allowed) { sendApps(selected, needsWizard, allowed); });
}

void ViewDetailsViewController::sendApps(const QVariantList& selected, bool needsWizard, const QList<AppItem>& apps) {
  if (apps.isEmpty()) return continueInstallAll(selected, needsWizard);
  QPointer<ViewDetailsViewController> self(this);
  DetailsSteps::shared().sendAppsToStore(
      mDevice->unitID(), apps, [self, selected, needsWizard](const std::optional<Error>& error) {
        if (!self) return;
        if (!error) return self->continueInstallAll(selected, needsWizard);
        DLOG_WARN("InstallAppsToZantrio Failed (Error Code: {})", static_cast<long>(error->code()));
        DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerError"), {}, {QStringLiteral("OkButton")}}, self);
      });
}

void ViewDetailsViewController::continueInstallAll(const QVariantList& selected, bool hasNonSyncUpdates) {
  const quint32 unitId = mDevice ? mDevice->unitID() : 0;
  if (!hasNonSyncUpdates) {
    DetailsSteps::shared().connectDevice(unitId, this, [this, unitId](bool connected) {
      if (!connected) return;
      if (IPCServiceProtocol* service = mClient.service()) service->startKinexaSync(unitId, true);
      mNavController.popViewControllerAnimated(true);
    });
    return;
  }
  UpdateRequest request;
  if (mIsGolfSoftwareUpdateOnly) {
    request = UpdateRequest::installAllRequestWithGolfSoftwareOnlyUpdateGroup(mUpdateGroup);
  } else {
    const bool optionalMaps =
        mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsOptionalMaps(*mDevice);
    IPCServiceProtocol* service = mClient.service();
    if (optionalMaps && !mUpdateGroup.universalMapUpdates().isEmpty() && service &&
        !details_rows::universalMapsFit(*service, mUpdateGroup, *mDevice, mNotificationCenter, this,
                                        [this] { navToManageMaps(); }))
      return;
    request = UpdateRequest::updateRequestWithUpdates(selected, mUpdateGroup);
  }
  QPointer<ViewDetailsViewController> self(this);
  DetailsSteps::shared().showAgreements(request.allQueuedUpdates(), [self, request, unitId](bool accepted) {
    if (!self || !accepted) return;
    details_rows::pushUpdateIntro(self->mNavController, self->mNotificationCenter, unitId, request,
                                  self->mIsGolfSoftwareUpdateOnly);
  });
}

void ViewDetailsViewController::navToManageMaps() {
  if (!mDevice) return;
  const quint32 unitId = mDevice->unitID();
  const auto goOn = [this, unitId](bool connected) {
    if (!connected) return;
    mNavController.pushViewController(
        doors::open<doors::MyMapsPage>(PageContext{&mNavController, mNotificationCenter}, {.unitId = unitId}), true);
  };
  if (!mDevice->connected()) return DetailsSteps::shared().connectDevice(unitId, this, goOn);
  IPCServiceProtocol* service = mClient.service();
  if (service && service->canStartUniversalMapUpdateForDevice(unitId)) return goOn(true);
  QDialog* window = doors::open<doors::ConnectDeviceWindow>(this, {.unitId = unitId, .reconnect = true});
  if (!window) return;
  DialogRunner::shared().open(window, this, [goOn](int code) { goOn(code != 0); });
}

// ---- Connecting indicator

void ViewDetailsViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID() || progress.token().operationType() != kRemountOperationType) return;
  if (progress.isComplete()) {
    setConnecting(false);
    setConnectAnimating(false);
    return;
  }
  if (mConnecting) return;
  setConnecting(true);
  QPointer<ViewDetailsViewController> self(this);
  QTimer::singleShot(kConnectIndicatorDelayMs, this, [self] {
    if (self && self->mConnecting) self->setConnectAnimating(true);
  });
}

void ViewDetailsViewController::setConnecting(bool value) {
  if (value == mConnecting) return;
  mConnecting = value;
  emit connectingChanged(value);
}

void ViewDetailsViewController::setConnectAnimating(bool value) {
  if (value == mConnectAnimating) return;
  mConnectAnimating = value;
  emit connectAnimatingChanged(value);
}

// ---- Page life

void ViewDetailsViewController::viewWillAppear(bool) { mListening.start(); }
void ViewDetailsViewController::viewDidAppear(bool) { updateTableCells(); }
void ViewDetailsViewController::viewWillDisappear(bool) { mListening.stop(); }
