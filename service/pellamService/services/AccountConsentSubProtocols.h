#pragma once
// The four sub-protocols of the IPC connection besides the server protocol: accounts,
// consents, marine charts and regional-section maps. The IPC server serves each call with the
// method of the same name here, which hands the arguments unchanged to the owning service and
// returns its result; the services answer most calls later through their delegates.
//
// The account and consent services are the shared ones unless others are given. The marine
// and regional-section map services come from their modules (setMarineService,
// setBrindleService); until then their calls are logged and answered with nothing.

#include "core/operation/OperationToken.h"
#include "service/pellamService/services/account/IPCAccountServiceProtocol.h"
#include "service/pellamService/services/consent/IPCConsentServiceProtocol.h"

#include <optional>

class ServicesOAuthInfo;
// Requests of the marine and regional-section map calls; their modules define them.
struct ChartsForCustomerRequest;
struct ChartSubscription;
struct ChartManifestRequest;
struct ChartInstallRequest;
struct RegisterDeviceRequest;
struct RegisterVesselRequest;
struct SellableChartRegionForOrderRequest;
struct RedeemChartUpdateRequest;
struct ClearCacheRequest;
struct QmvProductsRequest;
struct BrindleUpdatesRequest;
struct BrindleMapInstallRequest;
struct BrindleContinueInstallRequest;

// The marine service's calls that cross the connection.
class IPCMarineServiceProtocol {
 public:
  virtual ~IPCMarineServiceProtocol() = default;
  virtual void getCharts(const ChartsForCustomerRequest& request) = 0;
  virtual void getChartSubscriptions(const ServicesOAuthInfo& oauth, const Account& account) = 0;
  virtual void getChartSubscriptionDownloadInfo(const ServicesOAuthInfo& oauth, const Account& account,
                                                const ChartSubscription& subscription) = 0;
  virtual void getChartSubscriptionCompressedDownloadInfo(const ServicesOAuthInfo& oauth, const Account& account,
                                                          const ChartSubscription& subscription) = 0;
  virtual void getChartManifest(const ChartManifestRequest& request) = 0;
  // The token of the chart install that was started.
  virtual std::optional<OperationToken> startMarineInstall(const ChartInstallRequest& request) = 0;
  virtual void cancelMarineInstall(const OperationToken& token) = 0;
  virtual void registerDevicesToCustomer(const RegisterDeviceRequest& request) = 0;
  virtual void registerVesselToCustomer(const RegisterVesselRequest& request) = 0;
  virtual void getSellableChartRegionForOrder(const SellableChartRegionForOrderRequest& request) = 0;
  virtual void redeemChartUpdate(const RedeemChartUpdateRequest& request) = 0;
  virtual void clearCache(const ClearCacheRequest& request) = 0;
  virtual void getQmvProducts(const QmvProductsRequest& request) = 0;
};

// The regional-section map service's calls that cross the connection.
class IPCBrindleServiceProtocol {
 public:
  virtual ~IPCBrindleServiceProtocol() = default;
  virtual void getBrindleMapUpdates(const BrindleUpdatesRequest& request) = 0;
  // The token of the queued update, or nothing.
  virtual std::optional<OperationToken> startBrindleMapUpdate(const BrindleMapInstallRequest& request) = 0;
  virtual void cancelBrindleMapUpdate(const OperationToken& token, quint32 unitId) = 0;
  virtual void continueBrindleMapUpdate(const BrindleContinueInstallRequest& request) = 0;
};

class AccountConsentSubProtocols {
 public:
  // The shared account and consent services.
  AccountConsentSubProtocols();
  AccountConsentSubProtocols(IPCAccountServiceProtocol& accounts, IPCConsentServiceProtocol& consents);

  // Not owned; null clears.
  void setMarineService(IPCMarineServiceProtocol* marine) { mMarine = marine; }
  void setBrindleService(IPCBrindleServiceProtocol* brindle) { mBrindle = brindle; }

  // Accounts (4 calls).
  void addAccount(const AddAccountRequest& request) { mAccounts.addAccount(request); }
  void removeAccount(const RemoveAccountRequest& request) { mAccounts.removeAccount(request); }
  void getAllAccounts(const GetAllAccountsRequest& request) { mAccounts.getAllAccounts(request); }
  void getAccount(const GetAccountRequest& request) { mAccounts.getAccount(request); }

  // Consents (7 calls; the two forms with a block stay inside the service).
  void getConsent(const GetConsentRequest& request) { mConsents.getConsent(request); }
  void setConsent(const SetConsentRequest& request) { mConsents.setConsent(request); }
  void revokeConsent(const RevokeConsentRequest& request) { mConsents.revokeConsent(request); }
  void confirmDeletion(const ConfirmDeletionRequest& request) { mConsents.confirmDeletion(request); }
  void getContent(const GetConsentContentRequest& request) { mConsents.getContent(request); }
  void checkConsents(const CheckConsentsRequest& request) { mConsents.checkConsents(request); }
  void refreshConsent(const RefreshConsentRequest& request) { mConsents.refreshConsent(request); }

  // Marine charts (13 calls).
  void getCharts(const ChartsForCustomerRequest& request);
  void getChartSubscriptions(const ServicesOAuthInfo& oauth, const Account& account);
  void getChartSubscriptionDownloadInfo(const ServicesOAuthInfo& oauth, const Account& account,
                                        const ChartSubscription& subscription);
  void getChartSubscriptionCompressedDownloadInfo(const ServicesOAuthInfo& oauth, const Account& account,
                                                  const ChartSubscription& subscription);
  void getChartManifest(const ChartManifestRequest& request);
  std::optional<OperationToken> startMarineInstall(const ChartInstallRequest& request);
  void cancelMarineInstall(const OperationToken& token);
  void registerDevicesToCustomer(const RegisterDeviceRequest& request);
  void registerVesselToCustomer(const RegisterVesselRequest& request);
  void getSellableChartRegionForOrder(const SellableChartRegionForOrderRequest& request);
  void redeemChartUpdate(const RedeemChartUpdateRequest& request);
  void clearCache(const ClearCacheRequest& request);
  void getQmvProducts(const QmvProductsRequest& request);

  // Regional-section maps (4 calls).
  void getBrindleMapUpdates(const BrindleUpdatesRequest& request);
  std::optional<OperationToken> startBrindleMapUpdate(const BrindleMapInstallRequest& request);
  void cancelBrindleMapUpdate(const OperationToken& token, quint32 unitId);
  void continueBrindleMapUpdate(const BrindleContinueInstallRequest& request);

 private:
  IPCMarineServiceProtocol* marine(const char* call) const;
  IPCBrindleServiceProtocol* brindle(const char* call) const;

  IPCAccountServiceProtocol& mAccounts;
  IPCConsentServiceProtocol& mConsents;
  IPCMarineServiceProtocol* mMarine = nullptr;
  IPCBrindleServiceProtocol* mBrindle = nullptr;
};
