#pragma once
// The settings of one watch app on a device, edited in the store website's own form: the app's
// settings file is read from the device (through the service) and decoded, the store makes a
// form filled with those values, the form is shown in the web engine and, on Save, the form's
// answer goes back to the store, which turns it into a new settings file of at most 8,192
// bytes; the window writes that to the device. The outcome is a banner of the device on the
// opening page, or an alert.
//
// The web view shows only the store's own pages: navigation stays on the store website's
// origin (https; plain http on this computer only), local files are never read, no object of
// the program is offered to the page's scripts, and the form's answer is taken only as JSON
// text of limited size.

#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"

#include <QDialog>
#include <QPixmap>
#include <QUrl>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineView;
class ServerRequest;
class ServiceClient;

class AppSettingsWindowController final : public QDialog, public ipc::OperationCallbacks, public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  static constexpr char kName[] = "AppSettingsWindowController";
  static constexpr qsizetype kMaximumSettingsFileSize = 8192;
  // The longest answer of the form's script taken.
  static constexpr qsizetype kMaximumFormAnswer = 64 * 1024;

  // How the window ended: what it tells the user.
  enum Result { kNoResult = 0, kLoadError = 1, kTooMuchData = 2, kSaveError = 3, kSaved = 4 };

  AppSettingsWindowController(ServiceClient& client, BannerBar* notificationCenter, StoreApp app, QString title,
                              QPixmap image, std::shared_ptr<const ClientDevice> device, QWidget* parent = nullptr,
                              std::optional<QString> locale = std::nullopt);
  ~AppSettingsWindowController() override;

  // Whether the web view may go to `url` for a form shown with `base`: the same origin, over
  // https or, on this computer, http.
  static bool isAllowedNavigation(const QUrl& url, const QUrl& base);

  // Save; also Return in a field of the form, whose sending the window takes for Save (the page
  // would send it as a web address).
  void saveButtonPressed();
  void cancelButtonPressed();
  // Escape (in the form too): Cancel.
  void reject() override;

  bool isLoading() const { return mLoading; }
  bool isSaving() const { return mSaving; }
  const std::optional<QByteArray>& settingsData() const { return mSettingsData; }
  const std::optional<OperationToken>& saveToken() const { return mSaveSettingsToken; }
  QPushButton* saveButton() const { return mSaveButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  QWidget* webView() const;
  // Runs a script in the form's page (its result is not awaited).
  void runScriptInForm(const QString& script);
  Result closedWith() const { return mClosedWith; }
  bool isClosed() const { return mClosed; }

  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  // ipc::DeviceCallbacks
  void deviceDisconnected(const ClientDevice& device) override;

 signals:
  void formShown();
  void closed(int result);

 private:
  class Page;
  void handleLoading(bool loading);
  void readSettingsFileFromDevice();
  void serializeSettings(const std::optional<QByteArray>& file);
  void loadSettingsPage();
  void formAnswered(const QVariant& answer);
  void getAndWriteSettingsFile(const QString& formAnswer);
  void closeWindow();
  // The ends that came while a start call waited for its token, handled now that it is known.
  void handleEarlyEnds();
  void closeWindowWithNotificationResult(Result result);
  QString settingsFilePath() const;

  ServiceClient& mIpcClient;
  BannerBar* mNotificationCenter;
  std::shared_ptr<const ClientDevice> mDevice;
  StoreApp mApp;
  QString mTitle;
  QPixmap mImage;
  QString mLocale;
  std::optional<OperationToken> mPrepareToken;
  std::optional<OperationToken> mSaveSettingsToken;
  std::optional<QByteArray> mSettingsData;
  bool mLoading = false;
  bool mSaving = false;
  bool mClosed = false;
  Result mClosedWith = kNoResult;
  ListenerRegistration mListening;
  EarlyCompletions mStarts;
  std::shared_ptr<ServerRequest> mRequest;

  QLabel* mSettingsTitleField = nullptr;
  QLabel* mAppImageView = nullptr;
  Page* mPage = nullptr;
  QWebEngineView* mWebView = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  QProgressBar* mProgressIndicator = nullptr;
  QLabel* mProgressTextField = nullptr;
};
