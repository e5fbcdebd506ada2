#pragma once
// The sheet in which the user adds a Wi-Fi network to a device or changes the password of one
// it stores. Add mode starts with the networks the device stores and has seen; edit mode starts
// in the entry form of one stored network, whose name cannot change. The sheet checks what is
// typed, writes the device's whole list through the service (the edited network last) and, when
// the device can try networks and saw this one, reads the device's verdict before it ends.
// Giving up after a failed verification writes the previous list back.
//
// End codes: 1 a network to keep (pendingAccessPoint: an open network chosen from the list, not
// written yet; or savedAccessPoint: written, with verificationResponse when the device reported
// one); 0 cancelled or failed (saveFailed: a write without verification failed). A network written
// whose verdict the device did not give is kept: the sheet says so and then ends with 1.
//
// The sheet always edits copies of the rows, so a password typed and cancelled stays out of
// every later write; passwords are masked until the user shows them and never logged.

#include "client/UI/Manage/AccessPointModel.h"
#include "client/UI/Manage/WifiClock.h"
#include "client/UI/Manage/WifiOperations.h"
#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"
#include "core/operation/wifi/WifiSettings.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class ActiveItem;
class ErrorButton;
class IPCClientListener;
class PendingItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;

class WifiSetupWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kReturnKeep = 1;
  static constexpr int kReturnCancel = 0;
  enum class View { List, Password, Manual };

  // With the shared client, active item and pending item.
  WifiSetupWindowController(const ReadWifiSettingsResponse& response, const std::optional<OAuthInfoWifi>& wifiOAuth,
                            QWidget* parent = nullptr);
  WifiSetupWindowController(ServiceClient& client, const ReadWifiSettingsResponse& response,
                            const std::optional<OAuthInfoWifi>& wifiOAuth, ActiveItem& activeItem,
                            PendingItem& pendingItem, QWidget* parent = nullptr);
  ~WifiSetupWindowController() override;

  // Add mode over the window; false (and no sheet, and `didEnd` never called) when the device
  // stores as many networks as it can: the limit alert was shown instead.
  bool beginSheetForWindow(QWidget* window, std::function<void(int)> didEnd);
  // Edit mode for a stored network.
  void beginEditSheetForWindow(QWidget* window, const AccessPoint& accessPoint, std::function<void(int)> didEnd);

  // Results for the opener.
  const AccessPointModelPtr& pendingAccessPoint() const { return mPendingAccessPoint; }
  const AccessPointModelPtr& savedAccessPoint() const { return mSavedAccessPoint; }
  const std::optional<ReadWifiSettingsResponse>& verificationResponse() const { return mVerificationResponse; }
  bool saveFailed() const { return mSaveFailed; }

  // The list view's rows (sorted by name, case-insensitively) and the network being entered.
  const QList<AccessPointModelPtr>& accessPoints() const { return mAccessPoints; }
  bool hasAccessPoints() const { return !mAccessPoints.isEmpty(); }
  const AccessPointModelPtr& editAccessPoint() const { return mEditAccessPoint; }
  const QList<AccessPointModelPtr>& storedAccessPoints() const { return mStoredAccessPoints; }
  bool isEditing() const { return mEditing; }
  bool passwordVisible() const { return mPasswordVisible; }
  bool antStickConnected() const { return mAntStickConnected; }
  View shownView() const { return mShownView; }
  bool isSavingStatusShown() const { return mShowPasswordSavingStatus; }
  const QString& verificationText() const { return mVerificationText; }
  bool hasFailedVerification() const { return mFailedVerificationPoint != nullptr; }
  const std::optional<OperationToken>& saveSettingsToken() const { return mSaveSettingsToken; }

  // The controls (tests and the harness).
  QListWidget* collectionView() const { return mCollectionView; }
  QLabel* titleText() const { return mTitleText; }
  QLabel* descriptionText() const { return mDescriptionText; }
  QLabel* passwordBody() const { return mPasswordBody; }
  QLabel* passwordNote() const { return mPasswordNote; }
  QLabel* manualTitle() const { return mManualTitle; }
  QLineEdit* networkNameInput() const { return mNetworkNameInput; }
  QComboBox* securityTypesPopUp() const { return mSecurityTypesPopUp; }
  QLineEdit* passwordInput() const { return mPasswordInput; }
  QLineEdit* manualPasswordInput() const { return mManualPasswordInput; }
  QWidget* passwordBox() const { return mPasswordBox; }
  ErrorButton* passwordError() const { return mPasswordError; }
  ErrorButton* manualSsidError() const { return mManualSsidError; }
  ErrorButton* manualPasswordError() const { return mManualPasswordError; }

  void setClock(WifiClock clock) { mClock = std::move(clock); }

  // Actions.
  void add(const AccessPointModelPtr& row);
  void addOrCreatePressed();
  void cancel();
  void reject() override;
  void passwordDone();
  void passwordCancel();
  void manualAddDone();
  void manualAddCancel();
  void securityTypeChanged();
  void setPasswordVisible(bool visible);

  // Service callbacks.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID);
  void deviceDisconnected(quint32 unitID);
  // The service stopped while the networks were being written.
  void serviceConnectionLost();
  void antStickConnectionChanged(bool connected) { mAntStickConnected = connected; }

  // Favourites.
  int numberOfFavorites() const;

 private:
  void buildViews();
  QWidget* buildListView();
  QWidget* buildPasswordView();
  QWidget* buildManualView();
  void loadAccessPoints();
  bool checkAccessPointCount();
  void showView(View view);
  // The sheet takes the size of the view shown.
  void fitView();
  void bindEditFields();
  void beginSheet(QWidget* window, std::function<void(int)> didEnd);
  void closeSheet(int returnCode);
  void alertDeviceDisconnected();
  void saveAndVerifyNetwork();
  void revertFailedVerification();
  void updateUIProgress(const DeviceOpProgress& progress);
  // The save did not end with a connected network; `why` says what was found.
  void failVerification(const QString& why);
  void keepUnverified();
  void writeRefused();
  void startWrite(const WriteWifiSettingsRequest& request);
  void setSavingStatus(bool shown, const QString& text = {});
  void showIncorrectPassword();
  // Runs `then` once the device is connected for the save (never when the user gives up).
  void whenConnectedForSaving(std::function<void()> then);
  // The manual network checked and, when valid, saved.
  void checkAndSaveManualNetwork();
  bool validatePassword(ErrorButton* error, bool openPopover);
  QString unreachableText() const;
  QString editTitle() const;

  ServiceClient& mClient;
  std::shared_ptr<const ClientDevice> mDevice;
  ReadWifiSettingsResponse mSettingsResponse;
  std::optional<OAuthInfoWifi> mWifiOAuth;
  QList<AccessPointModelPtr> mStoredAccessPoints;
  QList<AccessPointModelPtr> mAccessPoints;
  AccessPointModelPtr mEditAccessPoint;
  AccessPointModelPtr mOriginalEditPoint;
  AccessPointModelPtr mFailedVerificationPoint;
  AccessPointModelPtr mPendingAccessPoint;
  AccessPointModelPtr mSavedAccessPoint;
  std::optional<ReadWifiSettingsResponse> mVerificationResponse;
  std::optional<OperationToken> mSaveSettingsToken;
  EarlyCompletions mStarts;
  // The operation whose Finalizing phase came while the write's start call waited.
  std::optional<OperationToken> mFinalizingHeardWhileStarting;
  double mOpTimeStamp = 0;
  bool mShouldValidate = false;
  bool mSaveFailed = false;
  // The save's networks are on the device (its write reached the check of the device's answer).
  bool mSaveWritten = false;
  bool mEditing = false;
  bool mPasswordVisible = false;
  bool mAntStickConnected = false;
  bool mSheetClosed = false;
  bool mShowPasswordSavingStatus = false;
  QString mVerificationText;
  View mShownView = View::List;
  WifiClock mClock = WifiClock::standard();
  ListenerRegistration mListening;

  QStackedWidget* mStack = nullptr;
  QWidget* mListView = nullptr;
  QWidget* mPasswordView = nullptr;
  QWidget* mManualView = nullptr;
  QLabel* mTitleText = nullptr;
  QLabel* mDescriptionText = nullptr;
  QListWidget* mCollectionView = nullptr;
  QPushButton* mCancelButton = nullptr;
  QPushButton* mAddManuallyButton = nullptr;
  QLabel* mPasswordTitle = nullptr;
  QLabel* mPasswordBody = nullptr;
  QLineEdit* mPasswordInput = nullptr;
  QCheckBox* mShowPasswordCheck = nullptr;
  QPushButton* mPasswordSaveButton = nullptr;
  QPushButton* mPasswordCancelButton = nullptr;
  ErrorButton* mPasswordError = nullptr;
  QLabel* mPasswordNote = nullptr;
  QLabel* mPasswordStatus = nullptr;
  QLabel* mManualTitle = nullptr;
  QLineEdit* mNetworkNameInput = nullptr;
  QComboBox* mSecurityTypesPopUp = nullptr;
  QWidget* mPasswordBox = nullptr;
  QLineEdit* mManualPasswordInput = nullptr;
  QCheckBox* mManualShowPasswordCheck = nullptr;
  QPushButton* mManualSaveButton = nullptr;
  QPushButton* mManualCancelButton = nullptr;
  ErrorButton* mManualSsidError = nullptr;
  ErrorButton* mManualPasswordError = nullptr;
  QLabel* mManualStatus = nullptr;
  std::function<void(int)> mDidEnd;
};
