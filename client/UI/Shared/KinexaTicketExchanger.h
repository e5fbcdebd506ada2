#pragma once
// Sets a device up with the user's fitness-service account once the sign-in page has its
// ticket: the ticket into the device's fitness-service token (kept in the keychain under the
// unit id), the fitness-service and golf privacy consents, the primary activity tracker, the
// registration (again with a reset after the conflict alert), a retired device brought back,
// the account and the body and sleep settings, the time zone for new accounts and scales, and
// last the device's credentials or Wi-Fi networks through the service. One report to the
// delegate, or none when a step stops because the user cancelled.
//
// No sign-in token crosses to the service: the credential and Wi-Fi writes name the unit, and
// the service fills in the device's credentials from the keychain and its consumer settings.

#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/TicketExchanger.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <QObject>
#include <functional>
#include <memory>

class ConsentManager;
class DeviceOpProgress;
class IPCClientListener;
class KinexaRegistrationResult;
class ServerRequest;
class ServiceClient;

// The registration's kinds (the request's "Override" header and what follows the account).
enum RegistrationKind : int {
  kRegistrationKindPlain = 0,
  kRegistrationKindOverride = 1,
  kRegistrationKindOverridePrimary = 3,
};

inline constexpr char kKinexaAccountActiveNotification[] = "KinexaAccountActiveNotification";

class KinexaTicketExchanger : public QObject, public TicketExchanger {
  Q_OBJECT

 public:
  // The question whether the new device becomes the account's primary activity tracker: 1 yes.
  // Asks whether the device becomes the account's primary tracker: `answered` gets 1 for yes,
  // while `asker` lives.
  using PrimaryTrackerQuestion = std::function<void(QObject* asker, std::function<void(int)> answered)>;

  KinexaTicketExchanger(ServiceClient& ipcClient, SSODelegate* delegate, bool isCreatingAccount,
                        std::optional<QList<AccessPoint>> accessPoints, std::shared_ptr<const ClientDevice> device,
                        ConsentManager* consents = nullptr);
  ~KinexaTicketExchanger() override;

  void startSsoTicketExchange(const QString& ticket) override;

  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  bool isCreatingAccount() const { return mIsCreatingAccount; }
  // What the exchange learned, for the sheet after success.
  const KinexaSignInResults& results() const { return mResults; }
  const std::optional<OperationToken>& operationToken() const { return mOpToken; }

  // The primary-tracker window of the add-device flow; the default asks with an alert.
  static void setPrimaryTrackerQuestion(PrimaryTrackerQuestion question);

 private:
  void exchangeTicketForKinexaOAuth(const QString& ticket);
  void checkForPrimaryTrackerAndRegisterWithKinexa();
  void registerDeviceWithKinexa(int kind, bool factoryReset);
  void registered(int kind, bool factoryReset, const KinexaRegistrationResult& result);
  void readAccount(int kind, bool factoryReset, const KinexaRegistrationResult& result);
  void setDeviceAsPrimaryTrackerWithOAuth(const OAuthInfo& token);
  void registerDeviceWithKinexaComplete(const DodozeAccount& account, const std::optional<WellnessData>& wellness,
                                        const std::optional<OAuthInfoWifi>& oauthWifi, const QString& kinexaName,
                                        const QString& shortName, const std::optional<Error>& error);
  void registerDeviceWithKinexaComplete(const std::optional<Error>& error);
  void updateDeviceOAuthInfo(const OAuthInfoWifi& credentials);
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitId);
  void displayAccountConflictAlert();
  void displayAccountMigratedAlert();
  void displayAccountMigrationInProgressAlert();
  std::optional<OAuthInfo> token(Error* error) const;
  quint32 unitId() const { return mDevice ? mDevice->unitID() : 0; }
  void keep(std::shared_ptr<ServerRequest> request);

  // Starts a device operation as the exchange's own; an end heard while the call waits is kept.
  void startOperation(const std::function<std::optional<OperationToken>()>& start);
  // Matches the ends heard while the last start call waited, now that its token is known.
  void matchEndsHeardWhileStarting();

  ServiceClient& mIpcClient;
  ConsentManager& mConsents;
  bool mIsCreatingAccount;
  std::optional<QList<AccessPoint>> mAccessPoints;
  std::shared_ptr<const ClientDevice> mDevice;
  KinexaSignInResults mResults;
  std::optional<OperationToken> mOpToken;
  // Ends the service delivers while a start call still waits, before its token is known.
  bool mStartingOp = false;
  QList<DeviceOpProgress> mEndsWhileStarting;
  ListenerRegistration mListening;
  QList<std::shared_ptr<ServerRequest>> mRequests;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
