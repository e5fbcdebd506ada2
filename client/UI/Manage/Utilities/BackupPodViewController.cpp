#include "client/UI/Manage/Utilities/BackupPodViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/IPC/PageListener.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/DeviceRecords.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace backup_operations {

void postFailure(BannerBar* notificationCenter, quint32 unitID, const char* failureKey) {
  postFailureText(notificationCenter, unitID, text(failureKey));
}

void postFailureText(BannerBar* notificationCenter, quint32 unitID, const QString& failure) {
  if (!notificationCenter) return;
  notificationCenter->postNotification(
      PageNotification::notificationForDevice(unitID, failure, 3, kBannerDisplayError));
}

QString failureText(const DeviceOpProgress& failed, const char* failureKey) {
  const Error error = failed.info().error.value_or(Error());
  // A backup the computer has no room for says so: the user can make room and try again.
  if (error.is(QString::fromLatin1(kVastelErrorDomain), kVastelBackupComputerSpaceError))
    return text("ErrorBackingUpNoRoom");
  return text(failureKey);
}

StartedOperation::StartedOperation(std::optional<OperationToken> startedToken, std::optional<DeviceOpProgress> earlyEnd)
    : token(std::move(startedToken)), end(std::move(earlyEnd)) {}

StartedOperation startOperation(ServiceClient& client, quint32 unitID,
                                const std::function<std::optional<OperationToken>(IPCServiceProtocol&)>& start) {
  IPCServiceProtocol* service = client.service();
  if (!service) return {};
  EarlyCompletions starts;
  auto ends = std::make_shared<FunctionListener>(nullptr);
  ends->onUpdateStateChangedForDevice = [&starts, unitID](const DeviceOpProgress& progress, quint32 unit) {
    if (unit == unitID) starts.keep(progress);
  };
  ListenerRegistration listening(client, ends);
  listening.start();
  const std::optional<OperationToken> token = starts.start([&] { return start(*service); });
  if (!token) return {};
  return {token, starts.takeEnd(*token)};
}

bool followInProgressWindow(ServiceClient& client, quint32 unitID, const StartedOperation& started,
                            const char* titleKey, const char* messageKey, const char* successKey,
                            const char* failureKey, BannerBar* notificationCenter, QWidget* asker,
                            const std::function<QString(const BackupResult* result)>& successText,
                            std::function<void()> ended) {
  const std::optional<OperationToken>& token = started.token;
  if (!token) {
    DLOG_WARN("The service started no operation for device {}", unitID);
    postFailure(notificationCenter, unitID, failureKey);
    if (ended) ended();
    return false;
  }
  OperationProgressWindowController::Arguments arguments;
  arguments.title = text(titleKey);
  arguments.messageBody = text(messageKey);
  arguments.successMessage = text(successKey);
  arguments.failureMessage = text(failureKey);
  arguments.token = token;
  arguments.earlyEnd = started.end;
  // A success text made afterwards: the window posts no banner, this does.
  arguments.notificationCenter = successText ? nullptr : notificationCenter;
  arguments.unitID = unitID;
  auto* window = new OperationProgressWindowController(client, arguments, asker ? asker->window() : nullptr);
  const OperationToken followed = *token;
  const QString failure = QString::fromLatin1(failureKey);
  window->openFor(asker, [=](int) {
    if (!successText) {
      if (ended) ended();
      return;
    }
    if (const auto failed = window->progressAggregator().firstFailure()) {
      postFailureText(notificationCenter, unitID,
                      OperationProgressWindowController::failureWords(
                          failureText(*failed, failure.toLatin1().constData()), *failed));
    } else if (notificationCenter) {
      const std::optional<DeviceOpProgress> last = window->progressAggregator().progresses().value(followed);
      const BackupResult* result = last ? last->info().responseAs<BackupResult>() : nullptr;
      notificationCenter->postNotification(
          PageNotification::notificationForDevice(unitID, successText(result), 3, kBannerDisplaySuccess));
    }
    if (ended) ended();
  });
  return true;
}

namespace {

// "1 file ..." or "N files ...", the count in the second.
QString counted(quint64 count, const char* oneKey, const char* manyKey, const QStringList& more = {}) {
  if (count == 1) return fillPlaceholders(text(oneKey), more);
  return fillPlaceholders(text(manyKey), QStringList{QString::number(count)} + more);
}

// The sentences of the files left out, each after a space; none when none was.
QString leftOutText(const BackupResult& result, const char* unreadableOne, const char* unreadableMany) {
  QString out;
  if (result.tooLargeFiles() > 0) {
    const QString limit = UpdateUtilities::getFriendlyUpdateSize(result.largestFileKept(), 1024.0, 0, false);
    out +=
        QLatin1Char(' ') + counted(result.tooLargeFiles(), "BackupLeftOutLargeOne", "BackupLeftOutLargeFiles", {limit});
  }
  if (result.unreadableFiles() > 0)
    out += QLatin1Char(' ') + counted(result.unreadableFiles(), unreadableOne, unreadableMany);
  if (result.changedFiles() > 0)
    out += QLatin1Char(' ') + counted(result.changedFiles(), "BackupLeftOutChangedOne", "BackupLeftOutChangedFiles");
  return out;
}

}  // namespace

QString backupResultText(const BackupResult& result) {
  // None of the files that are backed up was on the device.
  if (result.copiedFiles() == 0 && result.tooLargeFiles() == 0 && result.unreadableFiles() == 0 &&
      result.changedFiles() == 0)
    return text("BackupNothingToSave");
  const QString saved = result.copiedFiles() == 0
                            ? text("BackupNothingSaved")
                            : counted(result.copiedFiles(), "BackupSavedOneFile", "BackupSavedFiles");
  return saved + leftOutText(result, "BackupLeftOutUnreadableOne", "BackupLeftOutUnreadableFiles");
}

QString restoreResultText(const std::optional<BackupResult>& result) {
  const QString done = text("RestoreComplete");
  return result ? done + leftOutText(*result, "RestoreLeftOutOne", "RestoreLeftOutFiles") : done;
}

std::optional<OperationToken> restore(ServiceClient& client, quint32 unitID, const ImmutableBackup& backup,
                                      BannerBar* notificationCenter, QWidget* asker, std::function<void()> ended) {
  const StartedOperation started = startOperation(client, unitID, [&](IPCServiceProtocol& service) {
    return service.startRestoreForDevice(unitID, backup, false);
  });
  followInProgressWindow(
      client, unitID, started, "RestoreFromBackup", "Restoring", "RestoreComplete", "ErrorRestoring",
      notificationCenter, asker,
      [](const BackupResult* response) {
        return restoreResultText(response ? std::optional(*response) : std::nullopt);
      },
      std::move(ended));
  return started.token;
}

}  // namespace backup_operations

// ---- The restore window

RestoreBackupWindowController::RestoreBackupWindowController(std::shared_ptr<const ClientDevice> device,
                                                             ServiceClient& client, BannerBar* notificationCenter,
                                                             QList<BackupModel> backups, QWidget* parent)
    : QDialog(parent),
      mDevice(std::move(device)),
      mClient(client),
      mNotificationCenter(notificationCenter),
      mBackups(std::move(backups)) {
  PageFrame frame(this, "RestoreBackupWindowController", text("RestoreFromBackup"));
  resize(420, 300);
  QLabel* header = UtilityPod::plainLabel(this, true);
  header->setText(text("RestoreFromBackup"));
  QLabel* instructions = UtilityPod::plainLabel(this);
  instructions->setText(text("RestoreBackupBody"));
  mList = new QListWidget(this);
  header->setBuddy(mList);
  // A list takes no name from its label: it is named as the header above it reads.
  mList->setAccessibleName(header->text());
  for (const BackupModel& backup : mBackups) mList->addItem(backup.displayName());
  if (!mBackups.isEmpty()) mList->setCurrentRow(0);
  // With no backup there is nothing to choose: the window says so in place of the list.
  if (mBackups.isEmpty()) {
    instructions->setText(text("RestoreNoBackups"));
    mList->hide();
  }
  frame.column()->addWidget(header);
  frame.column()->addWidget(instructions);
  frame.column()->addWidget(mList, 1);
  mCancelButton = frame.addButton(new QPushButton(text("Cancel"), this), nullptr);
  mRestoreButton = frame.addButton(new QPushButton(text("Restore"), this), nullptr);
  // Restoring replaces the device's files with the backup's: neither Return nor Escape does it,
  // both answer Cancel; Restore is pressed only where it has the focus.
  mRestoreButton->setAutoDefault(false);
  mCancelButton->setDefault(true);
  const auto enableRestore = [this] { mRestoreButton->setEnabled(getSelectedBackup().has_value()); };
  enableRestore();
  connect(mList, &QListWidget::itemSelectionChanged, this, enableRestore);
  connect(mRestoreButton, &QPushButton::clicked, this, &RestoreBackupWindowController::restoreClicked);
  connect(mCancelButton, &QPushButton::clicked, this, &RestoreBackupWindowController::cancel);
}

std::optional<BackupModel> RestoreBackupWindowController::getSelectedBackup() const {
  const QList<QListWidgetItem*> selected = mList->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  const int row = mList->row(selected.last());
  if (row < 0 || row >= mBackups.size()) return std::nullopt;
  return mBackups.at(row);
}

void RestoreBackupWindowController::restoreClicked() {
  DLOG_INFO("RestoreBackupWindowController - restore clicked.");
  const std::optional<BackupModel> chosen = getSelectedBackup();
  closeWindow(QDialog::Accepted);
  if (!mDevice) return;
  const quint32 unit = mDevice->unitID();
  // The window is closed: what follows belongs to the window it stood over.
  QPointer<QWidget> over(parentWidget());
  ServiceClient* client = &mClient;
  BannerBar* banners = mNotificationCenter;
  ConnectDeviceWindowController::showModalForDevice(
      unit, mClient, over, [over, client, banners, unit, chosen, ended = mRestoreEnded](int answer) {
        if (answer == ConnectDeviceWindowController::kCancelled) return;
        if (!chosen) return backup_operations::postFailure(banners, unit, "RestoreNothingChosen");
        backup_operations::restore(*client, unit, chosen->backup(), banners, over, ended);
      });
}

void RestoreBackupWindowController::cancel() { closeWindow(QDialog::Rejected); }

void RestoreBackupWindowController::closeWindow(int code) {
  DLOG_INFO("RestoreBackupWindowController - window closing.");
  endDialog(this, code);
}

// ---- The pod

BackupPodViewController::BackupPodViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                                 BannerBar* notificationCenter, QWidget* parent)
    : UtilityPod(QStringLiteral("BackupPodViewController"), parent),
      mClient(client),
      mNotificationCenter(notificationCenter),
      mListening(client, std::make_shared<PageListener>(this)) {
  mListening.start();
  // A fresh copy: the automatic-backup flag may have changed since the page took its device.
  if (device) {
    IPCServiceProtocol* service = mClient.service();
    const std::optional<ClientDevice> fresh =
        service ? service->getManagedDeviceWithID(device->unitID()) : std::nullopt;
    mDevice = fresh ? std::make_shared<const ClientDevice>(*fresh) : std::move(device);
  }
  if (!mDevice || !mDevice->isBackupFeatureAvailable()) {
    hide();
    return;
  }
  setTexts("BackUpHeader", "BackUpBody");
  mLastBackup = plainLabel(this);
  mLastBackup->setObjectName(QStringLiteral("lastBackupText"));
  mLastBackup->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;")
                                 .arg(Colors::sharedInstance().darkGrey.name()));
  mAlwaysBackup = new QCheckBox(text("BackupCheckboxText"), this);
  mAlwaysBackup->setChecked(mDevice->autoBackupEnabled());
  mBackupNow = new QPushButton(text("BackUpNow"), this);
  mRestore = new QPushButton(text("RestoreFromBackup"), this);
  mUnfinished = plainLabel(this);
  mUnfinished->setObjectName(QStringLiteral("unfinishedRestoreText"));
  mUnfinished->setWordWrap(true);
  mUnfinished->hide();
  mRestoreAgain = new QPushButton(text("RestoreAgain"), this);
  mRestoreAgain->hide();
  content()->addWidget(mLastBackup);
  content()->addWidget(mUnfinished);
  content()->addWidget(mAlwaysBackup);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mBackupNow);
  buttons->addWidget(mRestore);
  buttons->addWidget(mRestoreAgain);
  buttons->addStretch();
  content()->addLayout(buttons);
  connect(mBackupNow, &QPushButton::clicked, this, &BackupPodViewController::backupClicked);
  connect(mRestore, &QPushButton::clicked, this, &BackupPodViewController::restoreClicked);
  connect(mRestoreAgain, &QPushButton::clicked, this, &BackupPodViewController::restoreAgainClicked);
  connect(mAlwaysBackup, &QCheckBox::clicked, this, &BackupPodViewController::alwaysBackOnUpdate);
  collapseEmptyLastBackup();
  // The list comes on a later turn of the main queue, as the service's answers to other pods do.
  QTimer::singleShot(0, this, &BackupPodViewController::loadBackups);
}

void BackupPodViewController::loadBackups() {
  // A device that keeps no backups has a hidden pod without its lines: nothing to load.
  if (!mDevice || !mLastBackup) return;
  IPCServiceProtocol* service = mClient.service();
  // Without the service the pod cannot know: it shows what it knew until the service is back.
  if (!service) return;
  const QList<ImmutableBackup> backups = service->backupsForDevice(mDevice->unitID());
  if (!backups.isEmpty()) {
    QList<BackupModel> rows;
    for (const ImmutableBackup& backup : backups) rows << BackupModel(backup);
    mBackups = rows;
    mLastBackup->setText(fillPlaceholders(text("LastBackup"), {rows.first().displayName()}));
  } else {
    // Nothing to restore: the line says why Restore is off.
    mLastBackup->setText(text("NoBackupsYet"));
    if (mBackups) mBackups->clear();
  }
  mRestore->setEnabled(!backups.isEmpty());
  mRestore->setToolTip(backups.isEmpty() ? text("NoBackupsYet") : QString());
  collapseEmptyLastBackup();
  loadUnfinishedRestore();
}

void BackupPodViewController::loadUnfinishedRestore() {
  IPCServiceProtocol* service = mClient.service();
  const std::optional<QDateTime> date = service ? service->unfinishedRestoreForDevice(mDevice->unitID()) : std::nullopt;
  mUnfinishedBackup.reset();
  if (date && mBackups) {
    for (const BackupModel& row : *mBackups)
      if (row.backup().date() == *date) mUnfinishedBackup = row.backup();
  }
  if (date) {
    DLOG_INFO("BackupPodViewController - the last restore of the backup of {} did not finish",
              date->toString(Qt::ISODate));
    const QString when = mUnfinishedBackup ? BackupModel(*mUnfinishedBackup).displayName()
                                           : BackupModel(ImmutableBackup(*date, {}, {})).displayName();
    mUnfinished->setText(fillPlaceholders(text("UnfinishedRestore"), {when}));
  }
  mUnfinished->setVisible(date.has_value());
  mRestoreAgain->setVisible(mUnfinishedBackup.has_value());
}

void BackupPodViewController::collapseEmptyLastBackup() {
  const bool shown = mLastBackup && !mLastBackup->text().isEmpty();
  mLastBackupMargin = shown ? 8 : 0;
  if (mLastBackup) {
    mLastBackup->setContentsMargins(0, 0, 0, mLastBackupMargin);
    mLastBackup->setVisible(shown);
  }
}

void BackupPodViewController::backupClicked() {
  if (!mDevice) return;
  const quint32 unit = mDevice->unitID();
  ConnectDeviceWindowController::showModalForDevice(unit, mClient, this, [this, unit](int answer) {
    if (answer != ConnectDeviceWindowController::kCancelled) backUp(unit);
  });
}

void BackupPodViewController::backUp(quint32 unit) {
  const QString previousNewest =
      mBackups && !mBackups->isEmpty() ? mBackups->first().backup().backupDirectory() : QString();
  const backup_operations::StartedOperation started = backup_operations::startOperation(
      mClient, unit, [unit](IPCServiceProtocol& service) { return service.startBackupForDevice(unit); });
  mBackupToken = started.token;
  mBackupToCheck.reset();
  mServiceWasLost = false;
  backup_operations::followInProgressWindow(
      mClient, unit, started, "BackUpHeader", "BackingUp", "BackupComplete", "ErrorBackingUp", mNotificationCenter,
      this, [this, previousNewest](const BackupResult* response) { return backupResult(response, previousNewest); },
      [this, previousNewest] {
        // The service stopped under the backup, which may have ended just before: the backups on
        // the computer tell, as the service that comes again lists them (backupCheckedAfterLoss).
        if (!std::exchange(mServiceWasLost, false) || !mDevice) return;
        if (mClient.service()) {
          loadBackups();
          return backupCheckedAfterLoss(previousNewest);
        }
        mBackupToCheck = previousNewest;
        if (mNotificationCenter)
          mNotificationCenter->postNotification(PageNotification::notificationForDevice(
              mDevice->unitID(), text("BackupEndedWithService"), 3, kBannerDisplayInformation));
      });
}

void BackupPodViewController::deviceConnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID() || !mClient.service()) return;
  // A service that started again: what it knows of the device's backups now.
  loadBackups();
  if (mBackupToCheck) backupCheckedAfterLoss(*std::exchange(mBackupToCheck, std::nullopt));
}

void BackupPodViewController::serviceConnectionLost() {
  // What the backup that ran saved, a restore cut short and the backups are told by the service
  // that comes again (deviceConnected).
  mServiceWasLost = true;
}

void BackupPodViewController::backupCheckedAfterLoss(const QString& previousNewest) {
  if (!mNotificationCenter || !mDevice) return;
  const bool made = mBackups && !mBackups->isEmpty() &&
                    mBackups->first().backup().backupDirectory() != previousNewest &&
                    !mBackups->first().backup().files().isEmpty();
  const qsizetype files = made ? mBackups->first().backup().files().size() : 0;
  const QString shown = !made        ? text("ErrorBackingUp") + QLatin1Char(' ') + text("OperationEndedWithService")
                        : files == 1 ? text("BackupSavedOneFile")
                                     : fillPlaceholders(text("BackupSavedFiles"), {QString::number(files)});
  DLOG_INFO("BackupPodViewController - after the service stopped, the backup is {}", made ? "whole" : "not there");
  mNotificationCenter->postNotification(PageNotification::notificationForDevice(
      mDevice->unitID(), shown, 3, made ? kBannerDisplaySuccess : kBannerDisplayError));
}

QString BackupPodViewController::backupResult(const BackupResult* response, const QString& previousNewest) {
  loadBackups();
  if (response) return backup_operations::backupResultText(*response);
  const bool made = mBackups && !mBackups->isEmpty() &&
                    mBackups->first().backup().backupDirectory() != previousNewest &&
                    !mBackups->first().backup().files().isEmpty();
  if (!made) {
    DLOG_INFO("BackupPodViewController - the backup saved nothing");
    return text("BackupNothingToSave");
  }
  const qsizetype files = mBackups->first().backup().files().size();
  return files == 1 ? text("BackupSavedOneFile") : fillPlaceholders(text("BackupSavedFiles"), {QString::number(files)});
}

void BackupPodViewController::restoreClicked() {
  if (!mDevice) return;
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mClient, this, [this](int answer) {
    if (answer == ConnectDeviceWindowController::kCancelled || !mDevice) return;
    auto* window = new RestoreBackupWindowController(mDevice, mClient, mNotificationCenter,
                                                     mBackups.value_or(QList<BackupModel>{}), this->window());
    // A restore that ended, well or not, is no longer one cut short.
    const QPointer<BackupPodViewController> pod(this);
    window->setRestoreEnded([pod] {
      if (pod) pod->loadUnfinishedRestore();
    });
    DialogRunner::shared().open(window, this, [this](int) { loadUnfinishedRestore(); });
  });
}

void BackupPodViewController::restoreAgainClicked() {
  if (!mDevice || !mUnfinishedBackup) return;
  const quint32 unit = mDevice->unitID();
  DLOG_INFO("BackupPodViewController - restore again clicked.");
  ConnectDeviceWindowController::showModalForDevice(unit, mClient, this, [this, unit](int answer) {
    if (answer == ConnectDeviceWindowController::kCancelled || !mUnfinishedBackup) return;
    // Once the restore has ended, well or not, the page tells whether one is still cut short.
    mBackupToken = backup_operations::restore(mClient, unit, *mUnfinishedBackup, mNotificationCenter, this,
                                              [this] { loadUnfinishedRestore(); });
  });
}

void BackupPodViewController::alwaysBackOnUpdate(bool enabled) {
  DLOG_INFO("BackupPodViewController - always backup favorites on Update checkbox state changed to: {}", enabled);
  if (!mDevice) return;
  if (IPCServiceProtocol* service = mClient.service()) service->setDeviceAutoBackupEnabled(enabled, mDevice->unitID());
}
