#pragma once
// The About window: name, version and copyright year; the check for a new version of the
// program and its installation, both carried out by the service, whose progress reports move
// the update area between five panels; the maker's privacy policies (settings, opened only as
// web pages); and the licences of the open libraries in a sheet.
//
// Update states: 0 up to date, 1 checking, 2 downloading, 3 ready to install, 4 failed. On
// opening, states 0 and 4 both show the check button; a report while the window is open shows
// the up-to-date or the failure panel.

#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCApplicationUpdateCallbacks.h"
#include "core/updates/DeviceStatus.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

class CopyrightWindowController;
class LinkButton;
class QLabel;
class QProgressBar;
class QPushButton;

class AboutWindowController : public QDialog, public ipc::ApplicationUpdateCallbacks {
  Q_OBJECT

 public:
  // `client` null: the shared client.
  explicit AboutWindowController(ServiceClient* client = nullptr, QWidget* parent = nullptr);
  ~AboutWindowController() override;

  void checkForAppUpdate();
  void installUpdate();
  void showCopyrights();
  void applicationUpdateProgressChanged(const AppUpdateProgress& progress) override;
  void updateUIForAppUpdateProgress(const std::optional<AppUpdateProgress>& progress, bool onLoad);

  // The panel shown in the update area, for tests and snapshots.
  QWidget* shownPanel() const { return mShownPanel; }
  QWidget* checkForUpdatesView() const { return mCheckForUpdatesView; }
  QWidget* checkingUpdatesView() const { return mCheckingUpdatesView; }
  QWidget* upToDateView() const { return mUpToDateView; }
  QWidget* downloadFailedView() const { return mDownloadFailedView; }
  QLabel* failureLabel() const { return mFailureLabel; }
  bool isWaitingForCheck() const { return mCheckTimeout.isActive(); }
  // How long a check for an application update may go unanswered before it counts as failed.
  static constexpr double kUpdateCheckTimeoutSeconds = 60.0;
  QWidget* downloadView() const { return mDownloadView; }
  QLabel* downloadStatusLabel() const { return mDownloadStatusLabel; }
  QProgressBar* downloadProgress() const { return mDownloadProgress; }
  QPushButton* installButton() const { return mInstallButton; }
  QPushButton* checkUpdatesButton() const { return mCheckUpdatesButton; }
  QLabel* versionLabel() const { return mVersionLabel; }
  QLabel* copyrightLabel() const { return mCopyrightLabel; }
  QList<LinkButton*> privacyPolicyButtons() const { return mPrivacyButtons; }
  CopyrightWindowController* copyrightController() const { return mCopyrightController; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The failed panel, with the text of the key that tells what went wrong.
  void showCheckFailure(const QString& causeKey);
  void showPanel(QWidget* panel);
  IPCServiceProtocol* service() { return mClient.service(); }

  ServiceClient& mClient;
  ListenerRegistration mListening;
  QPointer<CopyrightWindowController> mCopyrightController;
  QWidget* mContainerView = nullptr;
  QWidget* mShownPanel = nullptr;
  QWidget* mCheckForUpdatesView = nullptr;
  QPushButton* mCheckUpdatesButton = nullptr;
  QWidget* mCheckingUpdatesView = nullptr;
  QProgressBar* mCheckProgress = nullptr;
  QWidget* mUpToDateView = nullptr;
  QLabel* mFailureLabel = nullptr;
  QTimer mCheckTimeout;
  QWidget* mDownloadFailedView = nullptr;
  QWidget* mDownloadView = nullptr;
  QLabel* mDownloadStatusLabel = nullptr;
  QProgressBar* mDownloadProgress = nullptr;
  QPushButton* mInstallButton = nullptr;
  QLabel* mVersionLabel = nullptr;
  QLabel* mCopyrightLabel = nullptr;
  QList<LinkButton*> mPrivacyButtons;
};

// The licences of the open libraries the program uses: a list of four and the chosen one's text.
class CopyrightWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit CopyrightWindowController(QWidget* parent = nullptr);

  static constexpr int kNumberOfRows = 4;
  // The row's title; empty beyond the list.
  static QString titleForRow(int row);
  // The text resource of the row ("<name>.txt" in the program's licence folder).
  static QString resourceForRow(int row);
  // Where the licence texts lie (beside the strings tables in the shared data folder).
  static QString licenceFolder();

  void selectRow(int row);
  const QString& displayedCopyright() const { return mDisplayedCopyright; }
  class QTextBrowser* textView() const {
    return mTextView;
  }
  void closePressed();

 private:
  QStringList mTexts;
  QString mDisplayedCopyright;
  class QListWidget* mTable = nullptr;
  class QTextBrowser* mTextView = nullptr;
};
