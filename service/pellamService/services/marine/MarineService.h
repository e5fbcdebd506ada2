#pragma once
// The service's marine area: answers the marine requests of the user-interface program from the
// maker's marine web services and broadcasts every answer to its registered delegates (the
// client proxy from start-up to termination), which tell their own answer by the customer GUID,
// order id or request identifier that comes with it.
//
// Every request returns at once: the work runs on the shared pool, where a worker waits for the
// web service, so the main thread is never blocked. A customer's charts and chart manifests are
// kept in memory (per customer and locale or region) until a registration, a redeemed update, a
// chart install with a response or clearCache: drops them; chart-card products are kept for the
// life of the service. A second chart request for the same customer and locale while one is in
// flight sends nothing: the running request's broadcast answers both.
//
// The subscription requests exchange the customer's stored sign-in token (the token store under
// the account's customer GUID) for a JSON web token, then ask the subscription service with it;
// their failures show as a missing result. Tokens and GUIDs are never logged.
//
// A chart install may only write to the root of a removable volume the workspace detected; any
// other install path is refused and logged. A second install of a customer's charts while one
// runs gets the running one's token and starts nothing.

#include "DeviceLib/Detection/Workspace.h"
#include "core/IPC/IPCServiceProtocol.h"
#include "core/updates/marine/VesselRecords.h"
#include "service/pellamService/operations/marine/ChartInstallOperation.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MarineService : public ipc::MarineCalls,
                      public ChartInstallDelegate,
                      public std::enable_shared_from_this<MarineService> {
 public:
  // The one instance of the service program (made on first use).
  static std::shared_ptr<MarineService> sharedInstance();
  // Tests make their own; the process's workspace when none is given.
  explicit MarineService(std::shared_ptr<Workspace> workspace = nullptr);
  ~MarineService() override;

  // Delegates are held weakly; the same object is registered once.
  void addMarineServiceDelegate(const std::shared_ptr<IPCClientProtocol>& delegate);
  void removeMarineServiceDelegate(const IPCClientProtocol* delegate);

  // ipc::MarineCalls
  void getCharts(const ChartsForCustomerRequest& request) override;
  void getChartSubscriptions(const std::optional<QString>& signedIn, const Account& account) override;
  void getChartSubscriptionDownloadInfo(const std::optional<QString>& signedIn, const Account& account,
                                        const ChartSubscription& subscription) override;
  void getChartSubscriptionCompressedDownloadInfo(const std::optional<QString>& signedIn, const Account& account,
                                                  const ChartSubscription& subscription) override;
  void getChartManifest(const ChartManifestRequest& request) override;
  std::optional<OperationToken> startMarineInstall(const ChartInstallRequest& request) override;
  void cancelMarineInstall(const OperationToken& token) override;
  void registerDevicesToCustomer(const RegisterDeviceRequest& request) override;
  void registerVesselToCustomer(const RegisterVesselRequest& request) override;
  void getSellableChartRegionForOrder(const SellableChartRegionForOrderRequest& request) override;
  void redeemChartUpdate(const RedeemChartUpdateRequest& request) override;
  void clearCache(const ClearCacheRequest& request) override;
  void getQmvProducts(const QmvProductsRequest& request) override;

  // Progress of the chart-subscription and bulk software operations, relayed as chart-install
  // progress with an empty customer GUID.
  void notifyProgress(const DeviceOpProgress& progress);
  // Whether a card job runs: a chart install, a bulk software update or a subscription update.
  bool cardJobRunning() const;
  // What a chart install reports.
  void installChartsComplete(const OperationToken& token, const std::optional<ChartInstallResponse>& response,
                             const QString& customerGuid, const std::optional<Error>& error) override;
  void installChartProgress(const DeviceOpProgress& progress, const QString& customerGuid) override;

  // What chart installs are made with (tests hand in their own).
  void setChartInstallServices(ChartInstallOperation::Services services);
  // The running install of a token, if any.
  std::shared_ptr<ChartInstallOperation> chartInstallOperation(const OperationToken& token) const;

  // True when the request's install path is a detected card volume's root (logged when not).
  bool acceptsInstallPath(const ChartInstallRequest& request) const;

  // The cached answers (for tests and the cache rules).
  std::optional<ChartsForCustomerResponse> cachedCharts(const QString& customerGuid, const QString& locale) const;
  std::optional<ChartManifestResponse> cachedManifest(const QString& customerGuid, const QString& regionId) const;

 protected:
  // The calls that block a worker until the server answers.
  std::pair<std::optional<ChartsForCustomerResponse>, std::optional<Error>> getChartsFromServer(
      const ChartsForCustomerRequest& request);
  std::pair<std::optional<ChartManifestResponse>, std::optional<Error>> getChartManifestFromServer(
      const ChartManifestRequest& request);

  void clearChartCacheWithCustomerGuid(const QString& customerGuid);
  void clearManifestCacheWithCustomerGuid(const QString& customerGuid);

  // Runs `call` on every registered delegate, under the delegate lock.
  void deliver(const std::function<void(IPCClientProtocol&)>& call);

 private:
  // One subscription request: the JSON web token, then the query it makes, on the shared pool.
  template <typename Reply, typename Query, typename Deliver>
  void askSubscriptions(const char* name, const std::optional<QString>& signedIn, const Account& account,
                        std::function<std::shared_ptr<Query>(const std::optional<QString>& jwt)> query,
                        Deliver deliverReply);
  // The stored sign-in token of the customer exchanged for a JSON web token; none on failure.
  std::optional<QString> jwtFor(const QString& customerGuid) const;

  std::shared_ptr<Workspace> mWorkspace;

  mutable std::mutex mDelegatesLock;
  std::vector<std::weak_ptr<IPCClientProtocol>> mDelegates;

  mutable std::mutex mChartCacheLock;
  QHash<QString, QHash<QString, ChartsForCustomerResponse>> mChartCache;
  mutable std::mutex mManifestCacheLock;
  QHash<QString, QHash<QString, ChartManifestResponse>> mManifestCache;
  mutable std::mutex mQmvProductCacheLock;
  QHash<QString, QmvProduct> mQmvProductCache;
  mutable std::mutex mRequestCacheLock;
  QSet<QString> mRequestCache;
  mutable std::mutex mChartInstallLock;
  ChartInstallOperation::Services mChartInstallServices;
  QHash<QString, std::shared_ptr<ChartInstallOperation>> mChartInstallOperations;  // by token identifier
};
