#pragma once
// The settings of one watch app on a device, edited with native rows: the app version's settings
// definition comes from the store, the app's settings file from the device (through the
// service); the device's values go into the definition's settings, one row is shown per setting
// with an editor, and Save writes a new settings file of at most 8,192 bytes holding exactly
// the rows' values. Without a definition for the version (404) one row says so and the one
// button closes. The outcome is a banner of the device on the opening page.

#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/Zantrio/ZantrioSetting.h"
#include "core/operation/OperationToken.h"

#include <QDialog>
#include <QPixmap>
#include <memory>
#include <mutex>
#include <optional>

class AppSetting;
class BannerBar;
class ClientDevice;
class IPCClientListener;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ServerRequest;
class ServiceClient;

class StoreItemSettingsWindowController final : public QDialog,
                                                public ipc::OperationCallbacks,
                                                public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  // The largest settings file a watch app takes.
  static constexpr qsizetype kMaximumSettingsFileSize = 8192;

  // How the window ended: the banner it posts.
  enum Result { kNoBanner = 0, kServerError = 1, kTooMuchData = 2, kSaveError = 3, kSaved = 4 };

  // `device`: the device of the active item; `serverLocale` as the definition query takes it.
  StoreItemSettingsWindowController(ServiceClient& client, BannerBar& notificationCenter, StoreApp app, qint32 version,
                                    QString title, QPixmap image, std::shared_ptr<const ClientDevice> device,
                                    QWidget* parent = nullptr, std::optional<QString> serverLocale = std::nullopt);
  ~StoreItemSettingsWindowController() override;

  void saveButtonPressed();
  void closeButtonPressed();

  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  // ipc::DeviceCallbacks
  void deviceConnected(const ClientDevice& device) override;
  void newDeviceConnected(const ClientDeviceInfo& device) override;

  bool isLoading() const { return mIsLoading; }
  bool versionHasSettings() const { return mVersionHasSettings; }
  bool isWaitingOnDevice() const { return mIsWaitingOnDevice; }
  // The editor rows in display order.
  QList<AppSetting*> settingsControllers() const;
  QPushButton* saveButton() const { return mSaveButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  QLabel* savingField() const { return mSavingField; }
  QWidget* progressView() const { return mProgressView; }
  QScrollArea* settingsTableView() const { return mTable; }
  // The banner result the window closed with (kNoBanner while open or closed without one).
  Result closedWith() const { return mClosedWith; }

  // The values of a decoded settings file by key (numbers as doubles, booleans as bools);
  // empty when the file holds no dictionary.
  static QVariantMap valuesOfSettingsFile(const QByteArray& file, QString* error);

 signals:
  void loadingFinished();
  void closed(int result);

 private:
  void setupControllers(std::optional<QString> serverLocale);
  void definitionArrived(const std::optional<QList<ZantrioSetting>>& settings, const std::optional<Error>& error);
  void loadSettings(const std::optional<QByteArray>& data);
  void finishLoading(const QList<ZantrioSetting>& settings);
  void startLoading(const QString& text);
  bool checkDeviceConnection();
  // The device the save waits for is back: the save runs again.
  void resumeSaveFor(quint32 unitID);
  void writeSettings(const QVariantMap& values, const QHash<QString, ZantrioSettingValueType>& types);
  void closeWindow();
  // The ends that came while a start call waited for its token, handled now that it is known.
  void handleEarlyEnds();
  void closeWindowWithNotificationResult(Result result);
  QString settingsFilePath() const;

  ServiceClient& mClient;
  BannerBar& mNotificationCenter;
  std::shared_ptr<const ClientDevice> mDevice;
  StoreApp mApp;
  qint32 mVersion;
  QString mTitle;
  QPixmap mImage;
  QList<ZantrioSetting> mAppSettingsFromServer;
  std::optional<OperationToken> mPrepareToken;
  std::optional<OperationToken> mSaveSettingsToken;
  bool mVersionHasSettings = true;
  bool mIsWaitingOnDevice = false;
  bool mIsLoading = false;
  bool mClosing = false;
  Result mClosedWith = kNoBanner;
  mutable std::mutex mRowsLock;  // guards mRows
  QList<AppSetting*> mRows;
  ListenerRegistration mListening;
  EarlyCompletions mStarts;
  std::shared_ptr<ServerRequest> mRequest;

  QLabel* mHeader = nullptr;
  QLabel* mAppImage = nullptr;
  QScrollArea* mTable = nullptr;
  QVBoxLayout* mRowsLayout = nullptr;
  QWidget* mProgressView = nullptr;
  QProgressBar* mProgress = nullptr;
  QLabel* mSavingField = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};
