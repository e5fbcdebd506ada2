#include "client/UI/Manage/Utilities/UtilitiesViewController.h"

#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Manage/Utilities/CellularDataViewController.h"
#include "client/UI/Manage/Utilities/ClearUploadCacheViewController.h"
#include "client/UI/Manage/Utilities/DeleteDevicePodViewController.h"
#include "client/UI/Manage/Utilities/FavoritesPodViewController.h"
#include "client/UI/Manage/Utilities/HelpAndManualsViewController.h"
#include "client/UI/Manage/Utilities/ModifyKinexaSettingsViewController.h"
#include "client/UI/Manage/Utilities/OptionalUpdatesPodViewController.h"
#include "client/UI/Manage/Utilities/StoragePodViewController.h"
#include "client/UI/Manage/Utilities/ZantrioAppAutoUpdatesViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/MakerRegistry.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/NonVol.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHash>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The applicability of the settings the device settings pod edits.
constexpr qint32 kConfigureSettingsApplicability = 4;

QHash<QString, UtilitiesViewController::PodMaker>& registeredPodMakers() {
  static QHash<QString, UtilitiesViewController::PodMaker> makers;
  return makers;
}

}  // namespace

void dismissDeviceResultBanner(const DeviceTabParts& parts) {
  if (parts.banners && parts.device)
    parts.banners->dismissNotificationOfType(kDeviceResultBannerType, parts.device->unitID());
}

void UtilitiesViewController::registerPodMaker(const QString& kind, PodMaker maker) {
  if (!maker) registeredPodMakers().remove(kind);
  else if (registeredPodMakers().contains(kind)) maker_registry::refuse("utility pod", kind);
  else registeredPodMakers().insert(kind, std::move(maker));
}

QHash<QString, UtilitiesViewController::PodMaker> UtilitiesViewController::podMakers() { return registeredPodMakers(); }

void UtilitiesViewController::setPodMakers(QHash<QString, PodMaker> makers) {
  registeredPodMakers() = std::move(makers);
}

UtilitiesViewController::UtilitiesViewController(DeviceTabParts parts, QWidget* parent)
    : QWidget(parent), mParts(std::move(parts)) {
  setObjectName(QStringLiteral("UtilitiesViewController"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scrollsItsControls(scroll);
  auto* table = new QWidget(scroll);
  table->setObjectName(QStringLiteral("tableView"));
  mTable = new QVBoxLayout(table);
  mTable->setContentsMargins(margin_set::kPanel);
  mTable->setSpacing(10);
  scroll->setWidget(table);
  outer->addWidget(scroll);
  initializePods();
  mTable->addStretch(1);
}

QString UtilitiesViewController::title() const { return localizedString(QStringLiteral("TabUtilities")); }

QWidget* UtilitiesViewController::madePod(const char* kind) {
  const QString name = QString::fromLatin1(kind);
  if (PodMaker maker = registeredPodMakers().value(name)) return maker(*this, mParts.banners);
  return PageFactory::standInPod(name);
}

void UtilitiesViewController::initializePods() {
  mPods.clear();
  if (!mParts.device) return;
  const ClientDevice& device = *mParts.device;
  const std::optional<Capabilities>& capabilities = device.capabilities();
  if (capabilities && capabilities->supportsCellularDataSetup(device))
    addPod(new CellularDataViewController(mParts.device));
  if (device.settingsMenu() && device.settingsMenu()->hasApplicability(kConfigureSettingsApplicability)) {
    if (QWidget* pod = madePod(kConfigureSettingsPod)) {
      mConfigureSettingsPod = pod;
      addPod(pod);
    }
  }
  addPod(new BackupPodViewController(mParts.device, mParts.client, mParts.banners));
  addPod(new FavoritesPodViewController(mParts.device, mParts.client, mParts.banners));
  if (device.isWifiDevice()) {
    if (QWidget* pod = madePod(kWiFiPod)) addPod(pod);
  }
  if (device.supportsZantrioApps()) addPod(new ZantrioAppAutoUpdatesViewController(mParts.device, mParts.oauthUtil));
  if (device.isSupportedByKinexa())
    addPod(new ModifyKinexaSettingsViewController(mParts.device, mParts.client, mParts.oauthUtil, this));
  if (capabilities && capabilities->supportsOptionalUpdates())
    addPod(new OptionalUpdatesPodViewController(mParts, this));
  addPod(new HelpAndManualsViewController(mParts.device));
  if (upload_cache::hasUploadCacheFiles(NonVol::deviceCachePath(device.unitID())))
    addPod(new ClearUploadCacheViewController(mParts));
  addPod(new DeleteDevicePodViewController(mParts));
  if (capabilities && capabilities->supportsBackupAndTransfer(device))
    addPod(new StoragePodViewController(mParts.device, mParts.client, this));
}

void UtilitiesViewController::addPod(QWidget* pod) {
  // A row holds its pod and is hidden with it: a hidden pod's row would keep the rows' spacing on
  // both sides of it, a gap twice as wide as between the other pods.
  auto* row = new QWidget(mTable->parentWidget());
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  const bool hidden = pod->isHidden() && pod->testAttribute(Qt::WA_WState_ExplicitShowHide);
  layout->addWidget(pod);
  if (!hidden) pod->show();
  row->setMinimumHeight(1);
  row->setHidden(hidden);
  pod->installEventFilter(this);
  // A press on any of the pod's buttons starts another action: the last one's result goes first
  // (on the press, before the click runs the action, which may post its own result).
  for (QAbstractButton* button : pod->findChildren<QAbstractButton*>())
    connect(button, &QAbstractButton::pressed, this, [this] { dismissDeviceResultBanner(mParts); });
  mTable->addWidget(row);
  mPods << pod;
  mRows << row;
}

bool UtilitiesViewController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ShowToParent || type == QEvent::HideToParent) {
    // A pod that shows or hides itself later takes its row with it.
    const int row = indexForItem(qobject_cast<QWidget*>(watched));
    if (row >= 0) {
      mRows.at(row)->setHidden(type == QEvent::HideToParent);
      mTable->invalidate();
    }
  }
  return QWidget::eventFilter(watched, event);
}

QStringList UtilitiesViewController::podNames() const {
  QStringList names;
  for (const QWidget* pod : mPods) names << pod->objectName();
  return names;
}

QWidget* UtilitiesViewController::itemForRow(int row) const {
  return row >= 0 && row < mPods.size() ? mPods.at(row) : nullptr;
}

int UtilitiesViewController::indexForItem(const QWidget* pod) const {
  for (int i = 0; i < mPods.size(); ++i)
    if (mPods.at(i) == pod) return i;
  return -1;
}

int UtilitiesViewController::rowHeight(int row) const {
  QWidget* pod = itemForRow(row);
  if (!pod || pod->isHidden()) return 1;
  const int height = pod->sizeHint().height();
  return height > 0 ? height : 1;
}

void UtilitiesViewController::updateTableCell(QWidget* pod) {
  const int row = indexForItem(pod);
  if (row < 0) return;
  mRows.at(row)->updateGeometry();
  mTable->invalidate();
}

void UtilitiesViewController::updateTableCells() {
  for (QWidget* row : mRows) row->updateGeometry();
  mTable->invalidate();
}

bool UtilitiesViewController::mayLeavePage() {
  if (!mConfigureSettingsPod || indexForItem(mConfigureSettingsPod) < 0) return true;
  return nav_bar_aware::mayLeaveForHome(mConfigureSettingsPod);
}

void UtilitiesViewController::shouldLeavePage(std::function<void(bool)> decided) {
  if (!mConfigureSettingsPod || indexForItem(mConfigureSettingsPod) < 0) return decided(true);
  nav_bar_aware::shouldLeavePage(mConfigureSettingsPod, std::move(decided));
}
