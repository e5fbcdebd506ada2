#include "client/UI/Dashboard/Updates/SyncUpdateDetailsViewController.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Dashboard/Updates/ViewDetailsViewController.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <any>

namespace {

// Data types and the keys of their display texts, in the order they are compared.
constexpr std::pair<const char*, const char*> kSyncFileTypes[] = {
    {"FIT_TYPE_1", "Device"},
    {"FIT_TYPE_2", "Settings"},
    {"FIT_TYPE_3", "Sport"},
    {"FIT_TYPE_4", "Activity"},
    {"FIT_TYPE_5", "Workout"},
    {"FIT_TYPE_6", "Course"},
    {"FIT_TYPE_7", "Schedules"},
    {"FIT_TYPE_8", "Locations"},
    {"FIT_TYPE_9", "Weight"},
    {"FIT_TYPE_10", "Totals"},
    {"FIT_TYPE_11", "Goals"},
    {"FIT_TYPE_12", "Map"},
    {"FIT_TYPE_13", "Debug"},
    {"FIT_TYPE_14", "BloodPressure"},
    {"FIT_TYPE_15", "Monitoring"},
    {"FIT_TYPE_16", "BroadcastDefinitions"},
    {"FIT_TYPE_17", "UIQuestionLibrary"},
    {"FIT_TYPE_18", "UIActiveQuestion"},
    {"FIT_TYPE_19", "UIResponse"},
    {"FIT_TYPE_20", "ActivitySummary"},
    {"FIT_TYPE_21", "Glucose"},
    {"FIT_TYPE_22", "TrackingRecords"},
    {"FIT_TYPE_23", "TrackingEvents"},
    {"FIT_TYPE_25", "Brisco"},
    {"FIT_TYPE_28", "MonitoringDaily"},
    {"FIT_TYPE_29", "PersonalRecords"},
    {"FIT_TYPE_30", "DailyAlert"},
    {"FIT_TYPE_31", "RawData"},
    {"FIT_TYPE_32", "WellnessData"},
    {"FIT_TYPE_34", "SegmentLeaders"},
    {"FIT_TYPE_44", "MetricsFile"},
    {"FIT_TYPE_56", "QuenlowStrategy"},
    {"FitnessUserProfile", "UserProfile"},
    {"ZantrioWatchFaces", "WatchFace"},
    {"ZantrioDataFields", "DataField"},
    {"ZantrioWatchApps", "Application"},
    {"ZantrioWidgets", "Widget"},
    {"ZantrioAudioContentApps", "Music"},
};

constexpr char kMessageIdProperty[] = "messageID";

}  // namespace

// ---- Fitness-service queue

SyncUpdateDetailsViewController::SyncUpdateDetailsViewController(
    TableViewDelegate* delegate, QList<SyncUpdate> updates, ServiceClient& client, NavigationController* navController,
    ActiveItem& activeItem, ViewDetailsViewController* parentView, OAuthUtil* oauth, QWidget* parent)
    : QWidget(parent),
      mDelegate(delegate),
      mUpdates(std::move(updates)),
      mClient(client),
      mNavController(navController),
      mDevice(activeItem.device()),
      mParentView(parentView),
      mOAuth(oauth) {
  setObjectName(QStringLiteral("SyncUpdateDetailsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kDetails);
  auto* top = new QHBoxLayout;
  mTitleField = new QLabel(text("OtherItems"), this);
  mTitleField->setObjectName(QStringLiteral("titleField"));
  setBoldFont(mTitleField);
  top->addWidget(mTitleField, 1);
  mInstallButton = new QPushButton(text("Install"), this);
  mInstallButton->setObjectName(QStringLiteral("installButton"));
  mInstallButton->setAccessibleName(actionOn(mInstallButton->text(), mTitleField->text()));
  const bool antTracker = mDevice && mDevice->capabilities() && mDevice->capabilities()->isAntActivityTracker();
  mInstallButton->setHidden(antTracker);
  connect(mInstallButton, &QPushButton::clicked, this, &SyncUpdateDetailsViewController::installPressed);
  top->addWidget(mInstallButton, 0, Qt::AlignTop);
  layout->addLayout(top);
  mDeleteButtonToolTip = text("RemoveFromQueue");

  mTable = new QTableWidget(0, 3, this);
  mTable->setObjectName(QStringLiteral("updatesTableView"));
  mTitleField->setBuddy(mTable);
  mTable->horizontalHeader()->hide();
  mTable->verticalHeader()->hide();
  mTable->setSelectionMode(QAbstractItemView::NoSelection);
  mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mTable->setShowGrid(false);
  mTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  mTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  mTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  mTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const SyncUpdate& update : std::as_const(mUpdates)) addRow(update);
  layout->addWidget(mTable);
}

QString SyncUpdateDetailsViewController::syncFileTypeKey(const QString& deviceXmlDataType) {
  for (const auto& [type, key] : kSyncFileTypes) {
    if (deviceXmlDataType.compare(QLatin1String(type), Qt::CaseInsensitive) == 0) return QString::fromLatin1(key);
  }
  return QStringLiteral("FitFile");
}

QString SyncUpdateDetailsViewController::getSyncFileTypeString(const QString& deviceXmlDataType) {
  return localizedString(syncFileTypeKey(deviceXmlDataType));
}

void SyncUpdateDetailsViewController::addRow(const SyncUpdate& update) {
  const int row = mTable->rowCount();
  mTable->insertRow(row);
  mTable->setItem(row, 0, new QTableWidgetItem(update.displayName()));
  auto* type = new QTableWidgetItem(getSyncFileTypeString(update.deviceXmlDataType()));
  type->setForeground(Colors::sharedInstance().darkGrey);
  mTable->setItem(row, 1, type);
  auto* remove = new QPushButton(QStringLiteral("\u2715"), mTable);
  remove->setObjectName(QStringLiteral("deleteButton"));
  remove->setFlat(true);
  remove->setToolTip(mDeleteButtonToolTip);
  // Every file's row has one: a screen reader reads which file it takes off the list.
  remove->setAccessibleName(actionOn(mDeleteButtonToolTip, update.displayName()));
  // The button names its item: rows move up after a removal, the item does not change.
  remove->setProperty(kMessageIdProperty, QVariant::fromValue<quint64>(update.messageID()));
  connect(remove, &QPushButton::clicked, this, [this, remove] { deletePressed(remove); });
  mTable->setCellWidget(row, 2, remove);
  mTable->setFixedHeight(mTable->rowCount() * mTable->verticalHeader()->defaultSectionSize() + 4);
}

QPushButton* SyncUpdateDetailsViewController::deleteButtonAt(int row) const {
  return qobject_cast<QPushButton*>(mTable->cellWidget(row, 2));
}

QVariantList SyncUpdateDetailsViewController::getSelectedUpdates() const {
  QVariantList selected;
  for (const SyncUpdate& update : mUpdates) selected << QVariant::fromValue(update);
  return selected;
}

void SyncUpdateDetailsViewController::installPressed() {
  DLOG_INFO("SyncUpdateDetailsViewController - Sync Updates Install Pressed");
  if (!mDevice) return;
  const quint32 unitId = mDevice->unitID();
  QPointer<SyncUpdateDetailsViewController> self(this);
  DetailsSteps::shared().ensureConnection(unitId, [self, unitId](bool reachable) {
    if (!self || !reachable) return;
    if (IPCServiceProtocol* service = self->mClient.service()) service->startKinexaSync(unitId, true);
    if (self->mNavController) self->mNavController->popViewControllerAnimated(true);
  });
}

void SyncUpdateDetailsViewController::deletePressed(QPushButton* button) {
  DLOG_INFO("SyncUpdateDetailsViewController - Delete Queue Item Button Pressed");
  removeUpdate(button);
}

void SyncUpdateDetailsViewController::removeUpdate(QPushButton* button) {
  if (!button || !mDevice) return;
  const QPointer<QPushButton> target(button);
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("RemoveFromQueue"),
                                       QStringLiteral("ConfirmRemoveFromQueue"),
                                       {QStringLiteral("Remove"), QStringLiteral("Cancel")}},
                             this, [this, target](int answer) {
                               if (answer == 0 && target) removeConfirmed(target);
                             });
}

void SyncUpdateDetailsViewController::removeConfirmed(QPushButton* button) {
  if (!mDevice) return;
  const quint64 messageId = button->property(kMessageIdProperty).value<quint64>();
  auto item = std::find_if(mUpdates.cbegin(), mUpdates.cend(),
                           [messageId](const SyncUpdate& u) { return u.messageID() == messageId; });
  if (item == mUpdates.cend()) return;
  const QString name = item->displayName();
  QPointer<SyncUpdateDetailsViewController> self(this);
  QPointer<QPushButton> guard(button);
  sendRemoval(messageId, [self, guard, messageId, name](const std::optional<Error>& error) {
    if (!self) return;
    if (error) {
      DLOG_WARN("Failed to remove App Named:{} with message Id:{}l (Error Code: {})", name, messageId,
                static_cast<long>(error->code()));
      DialogRunner::shared().ask(
          AlertSpec{
              QStringLiteral("UnableToRemove"), QStringLiteral("UnableToRemoveBody"), {QStringLiteral("OkButton")}},
          self);
      return;
    }
    self->mUpdates.erase(std::remove_if(self->mUpdates.begin(), self->mUpdates.end(),
                                        [messageId](const SyncUpdate& u) { return u.messageID() == messageId; }),
                         self->mUpdates.end());
    for (int row = 0; row < self->mTable->rowCount(); ++row) {
      if (self->mTable->cellWidget(row, 2) == guard) {
        self->mTable->removeRow(row);
        break;
      }
    }
    self->mTable->setFixedHeight(self->mTable->rowCount() * self->mTable->verticalHeader()->defaultSectionSize() + 4);
    if (!self->mParentView) return;
    const bool empty = self->mUpdates.isEmpty();
    QPointer<ViewDetailsViewController> page(self->mParentView);
    page->decrementUpdateCount();
    if (empty && page) page->removePod(self);
  });
}

void SyncUpdateDetailsViewController::sendRemoval(quint64 messageId,
                                                  std::function<void(const std::optional<Error>&)> done) {
  const quint32 unitId = mDevice->unitID();
  OAuthUtil& oauth = mOAuth ? *mOAuth : OAuthUtil::sharedInstance();
  Error keyError;
  const OAuthInfo signIn = oauth.retrieveInfoForDevice(unitId, &keyError).value_or(OAuthInfo());
  // The block runs on the main thread.
  performTypedRequest(std::make_shared<RemoveAppFromKinexaQueueDelegate>(unitId, messageId, signIn),
                      [done = std::move(done)](const std::optional<std::monostate>&,
                                               const std::optional<Error>& error) { done(error); });
}

// ---- Safety cameras

SafetyCameraDetailsViewController::SafetyCameraDetailsViewController(ClientDevicePtr device, SafetyCameraUpdate update,
                                                                     ServiceClient& client,
                                                                     NavigationController* navigationController,
                                                                     QWidget* parent)
    : QWidget(parent),
      mDevice(std::move(device)),
      mUpdate(std::move(update)),
      mClient(client),
      mNavigationController(navigationController) {
  setObjectName(QStringLiteral("SafetyCameraDetailsViewController"));
  mInstaller = [&client](quint32 unitId, const UpdateRequest& request) {
    auto proxy = OperationQueueProxy::create(client, OAuthUtil::sharedInstance(), unitId);
    DLCOperationTracker::sharedInstance().updateDLCOperationforDevice(unitId, proxy, std::nullopt);
    proxy->startUpdates(request);
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kDetails);
  auto* top = new QHBoxLayout;
  auto* name = new QLabel(mUpdate.displayName(), this);
  name->setObjectName(QStringLiteral("updateName"));
  setBoldFont(name);
  top->addWidget(name, 1);
  auto* install = new QPushButton(text("Install"), this);
  install->setObjectName(QStringLiteral("installButton"));
  install->setAccessibleName(actionOn(install->text(), mUpdate.displayName()));
  connect(install, &QPushButton::clicked, this, &SafetyCameraDetailsViewController::installPressed);
  top->addWidget(install, 0, Qt::AlignTop);
  layout->addLayout(top);

  quint64 size = 0;
  for (const SafetyCameraRegion& region : mUpdate.regions()) size += region.size();
  IPCServiceProtocol* service = mClient.service();
  const double estimate =
      UpdateUtilities::calculateInstallTimeForSize(size, service ? service->historicalDownloadRate() : 0.0,
                                                   mDevice ? mDevice->historicalTransferRate() : 0.0, false);
  auto* fields = new QGridLayout;
  auto* sizeLabel = new QLabel(text("FileSize"), this);
  mFileSizeValue = new QLabel(UpdateUtilities::getFriendlyUpdateSize(size), this);
  mFileSizeValue->setObjectName(QStringLiteral("fileSizeValue"));
  auto* timeLabel = new QLabel(text("InstallationTime"), this);
  mInstallTimeValue = new QLabel(
      UpdateUtilities::stringForTimeInterval(std::min(estimate, kMaxEstimatedNonAntSoftwareTime), false), this);
  mInstallTimeValue->setObjectName(QStringLiteral("installTimeValue"));
  for (QLabel* label : {sizeLabel, timeLabel})
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
  fields->addWidget(sizeLabel, 0, 0);
  fields->addWidget(mFileSizeValue, 0, 1);
  fields->addWidget(timeLabel, 1, 0);
  fields->addWidget(mInstallTimeValue, 1, 1);
  fields->setColumnStretch(1, 1);
  layout->addLayout(fields);
}

QVariantList SafetyCameraDetailsViewController::getSelectedUpdates() const { return {QVariant::fromValue(mUpdate)}; }
QString SafetyCameraDetailsViewController::fileSizeText() const { return mFileSizeValue->text(); }
QString SafetyCameraDetailsViewController::installTimeText() const { return mInstallTimeValue->text(); }

void SafetyCameraDetailsViewController::installPressed() {
  DLOG_INFO("SafetyCameraDetailsViewController - Install Pressed");
  if (!mDevice) return;
  const quint32 unitId = mDevice->unitID();
  DetailsSteps::shared().connectDevice(unitId, this, [this, unitId](bool connected) {
    if (connected) agreeAndInstall(unitId);
  });
}

void SafetyCameraDetailsViewController::agreeAndInstall(quint32 unitId) {
  const QVariantList updates = getSelectedUpdates();
  QPointer<SafetyCameraDetailsViewController> self(this);
  DetailsSteps::shared().showAgreements(updates, [self, unitId, updates](bool accepted) {
    if (!self) return;
    if (!accepted) {
      DLOG_INFO("SafetyCameraDetailsViewController: EULA not accepted");
      return;
    }
    const UpdateRequest request = UpdateRequest::updateRequestWithOptionalUpdates(updates);
    const DirectInstaller installer = self->mInstaller;
    // Back to the dashboard first: its queue pod follows the install.
    if (self->mNavigationController) self->mNavigationController->popToHome(true);
    installer(unitId, request);
  });
}
