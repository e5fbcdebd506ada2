#include "service/pellamService/services/marine/MarineService.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/services/marine/MarineQueries.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Promise.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/marine/MarineProgress.h"
#include "service/pellamService/updates/subscriptions/ChartSubscriptionQueries.h"

#include <algorithm>

namespace {

// The typed outcome of one query.
template <typename T>
struct Answer {
  std::optional<T> result;
  std::optional<Error> error;
};

// Sends the query; `done` gets its outcome on the main thread or on the request layer's
// background queue. The block holds the request until its outcome came.
template <class Delegate>
void send(std::shared_ptr<Delegate> delegate, bool inBackground,
          std::function<void(Answer<typename Delegate::Result>)> done) {
  using T = typename Delegate::Result;
  auto request = ServerRequest::create(std::move(delegate));
  performUnpackedRequest<T>(
      *request,
      [request, done = std::move(done)](const std::optional<T>& result, const std::optional<Error>& error) {
        done(Answer<T>{result, error});
      },
      inBackground);
}

// Sends the query and waits for its outcome; never called on the main thread.
template <class Delegate>
Answer<typename Delegate::Result> sendAndWait(std::shared_ptr<Delegate> delegate, bool inBackground) {
  platform::Promise<Answer<typename Delegate::Result>> answer;
  send(std::move(delegate), inBackground,
       [answer](Answer<typename Delegate::Result> a) { answer.fulfill(std::move(a)); });
  return *answer.wait();
}

Error missingValue() { return Error(QString::fromLatin1(kVastelErrorDomain), kVastelMissingValueError); }

template <typename T>
std::optional<T> lookup(const QHash<QString, QHash<QString, T>>& cache, const QString& customer, const QString& key) {
  const auto inner = cache.constFind(customer);
  if (inner == cache.constEnd()) return std::nullopt;
  const auto answer = inner->constFind(key);
  if (answer == inner->constEnd()) return std::nullopt;
  return *answer;
}

QString chartsKey(const QString& guid, const QString& locale) {
  return QStringLiteral("%1-%2-ChartsForCustomer").arg(guid, locale);
}

}  // namespace

std::shared_ptr<MarineService> MarineService::sharedInstance() {
  static const std::shared_ptr<MarineService> instance = std::make_shared<MarineService>();
  return instance;
}

MarineService::MarineService(std::shared_ptr<Workspace> workspace) : mWorkspace(std::move(workspace)) {}

MarineService::~MarineService() = default;

// ---- Delegates

void MarineService::addMarineServiceDelegate(const std::shared_ptr<IPCClientProtocol>& delegate) {
  if (!delegate) return;
  std::lock_guard lock(mDelegatesLock);
  for (const auto& existing : mDelegates)
    if (existing.lock() == delegate) return;
  mDelegates.push_back(delegate);
}

void MarineService::removeMarineServiceDelegate(const IPCClientProtocol* delegate) {
  std::lock_guard lock(mDelegatesLock);
  std::erase_if(mDelegates, [delegate](const std::weak_ptr<IPCClientProtocol>& d) {
    const auto held = d.lock();
    return !held || held.get() == delegate;
  });
}

void MarineService::deliver(const std::function<void(IPCClientProtocol&)>& call) {
  std::lock_guard lock(mDelegatesLock);
  for (const auto& weak : mDelegates)
    if (const auto delegate = weak.lock()) call(*delegate);
}

// ---- Charts and manifests

void MarineService::getCharts(const ChartsForCustomerRequest& request) {
  DLOG_INFO("MarineService: getCharts");
  auto self = shared_from_this();
  platform::dispatchGlobal([self, request] {
    const QString key = chartsKey(request.customerGuid(), request.locale());
    std::optional<ChartsForCustomerResponse> cached;
    {
      // One decision under the in-flight lock: a second request cannot slip in between the
      // check and the marking.
      std::lock_guard lock(self->mRequestCacheLock);
      if (request.cache() && self->mRequestCache.contains(key)) {
        DLOG_INFO("MarineService: ChartsForCustomer server request is already running");
        return;
      }
      if (request.cache()) cached = self->cachedCharts(request.customerGuid(), request.locale());
      if (!cached) self->mRequestCache.insert(key);
    }
    if (cached) {
      self->deliver([&](IPCClientProtocol& d) { d.getChartsComplete(cached, request.customerGuid(), std::nullopt); });
      return;
    }
    // A named pair, not a structured binding: clang before 16 cannot capture a binding in a
    // lambda.
    const auto answer = self->getChartsFromServer(request);
    {
      std::lock_guard lock(self->mRequestCacheLock);
      self->mRequestCache.remove(key);
    }
    self->deliver(
        [&](IPCClientProtocol& d) { d.getChartsComplete(answer.first, request.customerGuid(), answer.second); });
  });
}

std::pair<std::optional<ChartsForCustomerResponse>, std::optional<Error>> MarineService::getChartsFromServer(
    const ChartsForCustomerRequest& request) {
  if (request.customerGuid().isEmpty() || request.locale().isEmpty()) return {std::nullopt, missingValue()};
  const auto answer =
      sendAndWait(std::make_shared<ChartsForCustomerDelegate>(request.customerGuid(), request.locale()), true);
  const auto& result = answer.result;
  if (result) {
    std::lock_guard lock(mChartCacheLock);
    mChartCache[request.customerGuid()].insert(request.locale(), *result);
  }
  return {result, answer.error};
}

std::optional<ChartsForCustomerResponse> MarineService::cachedCharts(const QString& customerGuid,
                                                                     const QString& locale) const {
  std::lock_guard lock(mChartCacheLock);
  return lookup(mChartCache, customerGuid, locale);
}

void MarineService::getChartManifest(const ChartManifestRequest& request) {
  DLOG_INFO("MarineService: getChartManifest");
  auto self = shared_from_this();
  platform::dispatchGlobal([self, request] {
    if (request.cache()) {
      if (const auto cached = self->cachedManifest(request.customerGuid(), request.regionId())) {
        self->deliver(
            [&](IPCClientProtocol& d) { d.getChartManifestComplete(cached, request.customerGuid(), std::nullopt); });
        return;
      }
    }
    const auto answer = self->getChartManifestFromServer(request);
    self->deliver(
        [&](IPCClientProtocol& d) { d.getChartManifestComplete(answer.first, request.customerGuid(), answer.second); });
  });
}

std::pair<std::optional<ChartManifestResponse>, std::optional<Error>> MarineService::getChartManifestFromServer(
    const ChartManifestRequest& request) {
  if (request.customerGuid().isEmpty() || request.regionId().isEmpty()) return {std::nullopt, missingValue()};
  const auto answer = sendAndWait(
      std::make_shared<DownloadManifestDelegate>(request.customerGuid(), request.regionId(), request.locale()), true);
  const auto& images = answer.result;
  if (!images) return {std::nullopt, answer.error};
  ChartManifestResponse response(*images, request.customerGuid(), request.regionId());
  {
    std::lock_guard lock(mManifestCacheLock);
    mManifestCache[request.customerGuid()].insert(request.regionId(), response);
  }
  return {response, answer.error};
}

std::optional<ChartManifestResponse> MarineService::cachedManifest(const QString& customerGuid,
                                                                   const QString& regionId) const {
  std::lock_guard lock(mManifestCacheLock);
  return lookup(mManifestCache, customerGuid, regionId);
}

// ---- Subscriptions

std::optional<QString> MarineService::jwtFor(const QString& customerGuid) const {
  ServicesOAuthInfo info;
  if (!customerGuid.isEmpty()) {
    // A missing or unreadable sign-in still sends the exchange, which the server refuses.
    if (auto stored = OAuthUtil::sharedInstance().retrieveServicesInfoForKey(customerGuid, nullptr))
      info = std::move(*stored);
  }
  const auto answer = sendAndWait(std::make_shared<ITTokenToJWTDelegate>(customerGuid, info), false);
  const auto& response = answer.result;
  return response ? response->jwt : std::nullopt;
}

namespace {
// The customer whose sign-in the request uses: none when the user-interface program is signed out.
QString signedInCustomer(const std::optional<QString>& signedIn, const Account& account) {
  return signedIn ? account.customerGuid() : QString();
}
}  // namespace

template <typename Reply, typename Query, typename Deliver>
void MarineService::askSubscriptions(const char* name, const std::optional<QString>& signedIn, const Account& account,
                                     std::function<std::shared_ptr<Query>(const std::optional<QString>& jwt)> query,
                                     Deliver deliverReply) {
  DLOG_INFO("MarineService: {}", name);
  auto self = shared_from_this();
  const QString customer = signedInCustomer(signedIn, account);
  platform::dispatchGlobal([self, customer, account, query = std::move(query), deliverReply] {
    const auto answer = sendAndWait(query(self->jwtFor(customer)), false);
    const auto& result = answer.result;
    // A failure shows as a missing result: the error stays out.
    self->deliver([&](IPCClientProtocol& d) { deliverReply(d, result, account.customerGuid()); });
  });
}

void MarineService::getChartSubscriptions(const std::optional<QString>& signedIn, const Account& account) {
  askSubscriptions<GetChartSubscriptionsResponse, GetChartSubscriptionsDelegate>(
      "getChartSubscriptions", signedIn, account,
      [guid = account.customerGuid()](const std::optional<QString>& jwt) {
        return std::make_shared<GetChartSubscriptionsDelegate>(guid, jwt);
      },
      [](IPCClientProtocol& d, const std::optional<GetChartSubscriptionsResponse>& r, const QString& guid) {
        d.getChartSubscriptionsComplete(r, guid, std::nullopt);
      });
}

void MarineService::getChartSubscriptionDownloadInfo(const std::optional<QString>& signedIn, const Account& account,
                                                     const ChartSubscription& subscription) {
  askSubscriptions<GetChartSubscriptionDownloadInfoResponse, GetChartSubscriptionDownloadInfoDelegate>(
      "getChartSubscriptionDownloadInfo", signedIn, account,
      [guid = account.customerGuid(), scrId = subscription.scrId()](const std::optional<QString>& jwt) {
        return std::make_shared<GetChartSubscriptionDownloadInfoDelegate>(guid, scrId, jwt);
      },
      [](IPCClientProtocol& d, const std::optional<GetChartSubscriptionDownloadInfoResponse>& r, const QString& guid) {
        d.getChartSubscriptionDownloadInfoComplete(r, guid, std::nullopt);
      });
}

void MarineService::getChartSubscriptionCompressedDownloadInfo(const std::optional<QString>& signedIn,
                                                               const Account& account,
                                                               const ChartSubscription& subscription) {
  askSubscriptions<GetChartSubscriptionCompressedDownloadInfoResponse,
                   GetChartSubscriptionCompressedDownloadInfoDelegate>(
      "getChartSubscriptionCompressedDownloadInfo", signedIn, account,
      [guid = account.customerGuid(), scrId = subscription.scrId()](const std::optional<QString>& jwt) {
        return std::make_shared<GetChartSubscriptionCompressedDownloadInfoDelegate>(guid, scrId, jwt);
      },
      [](IPCClientProtocol& d, const std::optional<GetChartSubscriptionCompressedDownloadInfoResponse>& r,
         const QString& guid) { d.getChartSubscriptionCompressedDownloadInfoComplete(r, guid, std::nullopt); });
}

// ---- Chart-card products

void MarineService::getQmvProducts(const QmvProductsRequest& request) {
  DLOG_INFO("MarineService: getQmvProducts");
  auto self = shared_from_this();
  platform::dispatchGlobal([self, request] {
    QList<QmvProduct> products;
    QStringList missing;
    {
      std::lock_guard lock(self->mQmvProductCacheLock);
      for (const QString& code : request.qmvEncodedStrings()) {
        const auto cached = self->mQmvProductCache.constFind(code);
        if (cached != self->mQmvProductCache.constEnd()) {
          products.append(*cached);
        } else {
          missing.append(code);
        }
      }
    }
    std::optional<Error> error;
    if (!missing.isEmpty()) {
      std::mutex fetchedLock;
      QList<QmvProduct> fetched;
      std::vector<platform::Promise<void>> answers;
      for (const QString& code : missing) {
        platform::Promise<void> answered;
        answers.push_back(answered);
        send(std::make_shared<QmvProductsDelegate>(code), true,
             [&, self, code, answered](const Answer<QmvProduct>& answer) {
               if (const auto& product = answer.result) {
                 {
                   std::lock_guard lock(self->mQmvProductCacheLock);
                   self->mQmvProductCache.insert(code, *product);
                 }
                 std::lock_guard lock(fetchedLock);
                 fetched.append(*product);
               } else if (answer.error) {
                 DLOG_WARN("QmvProducts call failed: {}", answer.error->localizedDescription());
                 std::lock_guard lock(fetchedLock);
                 error = answer.error;
               }
               answered.fulfill();
             });
      }
      for (const auto& answered : answers) answered.wait();
      products.append(fetched);
    }
    const QmvProductsResponse response(products);
    self->deliver(
        [&](IPCClientProtocol& d) { d.getQmvProductsComplete(response, request.requestIdentifier(), error); });
  });
}

// ---- Registrations

void MarineService::registerVesselToCustomer(const RegisterVesselRequest& request) {
  DLOG_INFO("MarineService: registerVesselToCustomer");
  auto self = shared_from_this();
  platform::dispatchGlobal([self, request] {
    std::mutex lock;
    std::optional<Error> error;
    std::optional<RegisterDeviceResponse> devices;
    std::optional<QList<CardRegistration>> cards;
    platform::Promise<void> devicesDone = platform::Promise<void>::resolved();
    platform::Promise<void> cardsDone = platform::Promise<void>::resolved();
    if (!request.unitIds().isEmpty()) {
      devicesDone = platform::Promise<void>();
      send(std::make_shared<RegisterDevicesToCustomerDelegate>(request.customerGuid(), request.unitIds()), true,
           [&, devicesDone](const Answer<RegisterDeviceResponse>& answer) {
             std::unique_lock guard(lock);
             devices = answer.result;
             if (answer.error) {
               DLOG_WARN("Marine register device call failed: {}", answer.error->localizedDescription());
               error = answer.error;
             }
             // Unlocked first: the waiting worker may leave, and its lock go, at once.
             guard.unlock();
             devicesDone.fulfill();
           });
    }
    if (!request.qmvEncodedStrings().isEmpty()) {
      cardsDone = platform::Promise<void>();
      send(std::make_shared<RegisterCardToCustomerDelegate>(request.customerGuid(), request.qmvEncodedStrings()), true,
           [&, cardsDone](const Answer<QList<CardRegistration>>& answer) {
             std::unique_lock guard(lock);
             cards = answer.result;
             if (answer.error) {
               DLOG_WARN("Marine register card call failed: {}", answer.error->localizedDescription());
               error = answer.error;
             }
             guard.unlock();
             cardsDone.fulfill();
           });
    }
    devicesDone.wait();
    cardsDone.wait();
    if (devices || cards) {
      self->clearChartCacheWithCustomerGuid(request.customerGuid());
      self->clearManifestCacheWithCustomerGuid(request.customerGuid());
    }
    const RegisterVesselResponse response(devices ? devices->deviceRegistrations() : QList<MarineDevice>(),
                                          request.customerGuid(), cards.value_or(QList<CardRegistration>()));
    self->deliver(
        [&](IPCClientProtocol& d) { d.registerVesselToCustomerComplete(response, request.customerGuid(), error); });
  });
}

void MarineService::registerDevicesToCustomer(const RegisterDeviceRequest& request) {
  DLOG_INFO("MarineService: registerDevicesToCustomer");
  if (request.customerGuid().isEmpty() || request.unitIds().isEmpty()) return;
  auto self = shared_from_this();
  send(std::make_shared<RegisterDevicesToCustomerDelegate>(request.customerGuid(), request.unitIds()), true,
       [self, request](const Answer<RegisterDeviceResponse>& answer) {
         const auto& result = answer.result;
         if (result) {
           self->clearChartCacheWithCustomerGuid(request.customerGuid());
           self->clearManifestCacheWithCustomerGuid(request.customerGuid());
         }
         self->deliver([&](IPCClientProtocol& d) {
           d.registerDevicesToCustomerComplete(result, request.customerGuid(), answer.error);
         });
       });
}

void MarineService::getSellableChartRegionForOrder(const SellableChartRegionForOrderRequest& request) {
  DLOG_INFO("MarineService: getSellableChartRegionForOrder");
  auto self = shared_from_this();
  send(std::make_shared<SellableChartRegionForOrderDelegate>(request.orderId()), true,
       [self, request](const Answer<SellableChartRegionForOrderResponse>& answer) {
         const auto& result = answer.result;
         self->deliver([&](IPCClientProtocol& d) {
           d.getSellableChartRegionForOrderComplete(result, request.orderId(), answer.error);
         });
       });
}

void MarineService::redeemChartUpdate(const RedeemChartUpdateRequest& request) {
  DLOG_INFO("MarineService: redeemChartUpdate");
  if (request.customerGuid().isEmpty() || request.downloadPartNumber().isEmpty()) {
    const Error error = missingValue();
    deliver([&](IPCClientProtocol& d) { d.redeemChartUpdateComplete(std::nullopt, request.customerGuid(), error); });
    return;
  }
  auto self = shared_from_this();
  send(std::make_shared<RedeemFreeChartUpdateDelegate>(request.customerGuid(), request.downloadPartNumber()), false,
       [self, request](const Answer<Chart>& answer) {
         std::optional<RedeemChartUpdateResponse> response;
         if (const auto& chart = answer.result) {
           response = RedeemChartUpdateResponse(*chart, request.customerGuid());
           self->clearChartCacheWithCustomerGuid(request.customerGuid());
           self->clearManifestCacheWithCustomerGuid(request.customerGuid());
         }
         self->deliver([&](IPCClientProtocol& d) {
           d.redeemChartUpdateComplete(response, request.customerGuid(), answer.error);
         });
       });
}

// ---- Caches

void MarineService::clearCache(const ClearCacheRequest& request) {
  DLOG_INFO("MarineService: clearCache");
  if (request.customerGuid().isEmpty()) return;
  clearChartCacheWithCustomerGuid(request.customerGuid());
  clearManifestCacheWithCustomerGuid(request.customerGuid());
}

void MarineService::clearChartCacheWithCustomerGuid(const QString& customerGuid) {
  if (customerGuid.isEmpty()) return;
  std::lock_guard lock(mChartCacheLock);
  mChartCache.remove(customerGuid);
}

void MarineService::clearManifestCacheWithCustomerGuid(const QString& customerGuid) {
  if (customerGuid.isEmpty()) return;
  std::lock_guard lock(mManifestCacheLock);
  mManifestCache.remove(customerGuid);
}

// ---- Chart installs and operation progress

bool MarineService::acceptsInstallPath(const ChartInstallRequest& request) const {
  const auto workspace = mWorkspace ? mWorkspace : Workspace::shared();
  if (workspace && isDetectedVolumeRoot(request.installPath(), *workspace)) return true;
  DLOG_ERROR("MarineService: refused a chart install to \"{}\": it is no detected card volume", request.installPath());
  return false;
}

std::optional<OperationToken> MarineService::startMarineInstall(const ChartInstallRequest& request) {
  DLOG_INFO("MarineService: startMarineInstall");
  if (!acceptsInstallPath(request)) return std::nullopt;
  const OperationToken token = ChartInstallOperation::tokenFor(request);
  std::shared_ptr<ChartInstallOperation> operation;
  {
    std::lock_guard lock(mChartInstallLock);
    if (mChartInstallOperations.contains(token.identifier())) return token;  // joins the running install
    operation = ChartInstallOperation::create(request, weak_from_this(), mChartInstallServices);
    // Stored before it starts, so its completion always finds it.
    mChartInstallOperations.insert(token.identifier(), operation);
  }
  operation->start();
  return token;
}

void MarineService::cancelMarineInstall(const OperationToken& token) {
  DLOG_INFO("MarineService: cancelMarineInstall");
  std::shared_ptr<ChartInstallOperation> operation;
  {
    std::lock_guard lock(mChartInstallLock);
    operation = mChartInstallOperations.take(token.identifier());
  }
  if (operation) operation->cancel();
}

void MarineService::setChartInstallServices(ChartInstallOperation::Services services) {
  std::lock_guard lock(mChartInstallLock);
  mChartInstallServices = std::move(services);
}

std::shared_ptr<ChartInstallOperation> MarineService::chartInstallOperation(const OperationToken& token) const {
  std::lock_guard lock(mChartInstallLock);
  return mChartInstallOperations.value(token.identifier());
}

void MarineService::installChartsComplete(const OperationToken& token,
                                          const std::optional<ChartInstallResponse>& response,
                                          const QString& customerGuid, const std::optional<Error>& error) {
  if (response) {
    clearChartCacheWithCustomerGuid(customerGuid);
    clearManifestCacheWithCustomerGuid(customerGuid);
  }
  {
    // It runs no more by the time anyone hears of its end.
    std::lock_guard lock(mChartInstallLock);
    mChartInstallOperations.remove(token.identifier());
  }
  deliver([&](IPCClientProtocol& d) { d.installChartsComplete(token, response, customerGuid, error); });
}

bool MarineService::cardJobRunning() const {
  if (marine_progress::anyRunning()) return true;
  std::lock_guard lock(mChartInstallLock);
  return !mChartInstallOperations.isEmpty();
}

void MarineService::installChartProgress(const DeviceOpProgress& progress, const QString& customerGuid) {
  deliver([&](IPCClientProtocol& d) { d.installChartProgress(progress, customerGuid); });
}

void MarineService::notifyProgress(const DeviceOpProgress& progress) { installChartProgress(progress, QString()); }
