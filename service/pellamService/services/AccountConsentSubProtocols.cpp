#include "service/pellamService/services/AccountConsentSubProtocols.h"

#include "platform/Log.h"
#include "service/pellamService/services/account/AccountService.h"
#include "service/pellamService/services/consent/ConsentService.h"

AccountConsentSubProtocols::AccountConsentSubProtocols()
    : AccountConsentSubProtocols(AccountService::sharedInstance(), ConsentService::sharedInstance()) {}

AccountConsentSubProtocols::AccountConsentSubProtocols(IPCAccountServiceProtocol& accounts, IPCConsentServiceProtocol& consents)
    : mAccounts(accounts), mConsents(consents) {}

IPCMarineServiceProtocol* AccountConsentSubProtocols::marine(const char* call) const {
  if (!mMarine) DLOG_WARN("{}: no marine service is running", call);
  return mMarine;
}

IPCBrindleServiceProtocol* AccountConsentSubProtocols::brindle(const char* call) const {
  if (!mBrindle) DLOG_WARN("{}: no regional-section map service is running", call);
  return mBrindle;
}

void AccountConsentSubProtocols::getCharts(const ChartsForCustomerRequest& request) {
  if (auto* m = marine("getCharts:")) m->getCharts(request);
}

void AccountConsentSubProtocols::getChartSubscriptions(const ServicesOAuthInfo& oauth, const Account& account) {
  if (auto* m = marine("getChartSubscriptions:account:")) m->getChartSubscriptions(oauth, account);
}

void AccountConsentSubProtocols::getChartSubscriptionDownloadInfo(const ServicesOAuthInfo& oauth, const Account& account,
                                                                  const ChartSubscription& subscription) {
  if (auto* m = marine("getChartSubscriptionDownloadInfo:account:subscription:"))
    m->getChartSubscriptionDownloadInfo(oauth, account, subscription);
}

void AccountConsentSubProtocols::getChartSubscriptionCompressedDownloadInfo(const ServicesOAuthInfo& oauth,
                                                                            const Account& account,
                                                                            const ChartSubscription& subscription) {
  if (auto* m = marine("getChartSubscriptionCompressedDownloadInfo:account:subscription:"))
    m->getChartSubscriptionCompressedDownloadInfo(oauth, account, subscription);
}

void AccountConsentSubProtocols::getChartManifest(const ChartManifestRequest& request) {
  if (auto* m = marine("getChartManifest:")) m->getChartManifest(request);
}

std::optional<OperationToken> AccountConsentSubProtocols::startMarineInstall(const ChartInstallRequest& request) {
  if (auto* m = marine("startMarineInstall:")) return m->startMarineInstall(request);
  return std::nullopt;
}

void AccountConsentSubProtocols::cancelMarineInstall(const OperationToken& token) {
  if (auto* m = marine("cancelMarineInstall:")) m->cancelMarineInstall(token);
}

void AccountConsentSubProtocols::registerDevicesToCustomer(const RegisterDeviceRequest& request) {
  if (auto* m = marine("registerDevicesToCustomer:")) m->registerDevicesToCustomer(request);
}

void AccountConsentSubProtocols::registerVesselToCustomer(const RegisterVesselRequest& request) {
  if (auto* m = marine("registerVesselToCustomer:")) m->registerVesselToCustomer(request);
}

void AccountConsentSubProtocols::getSellableChartRegionForOrder(const SellableChartRegionForOrderRequest& request) {
  if (auto* m = marine("getSellableChartRegionForOrder:")) m->getSellableChartRegionForOrder(request);
}

void AccountConsentSubProtocols::redeemChartUpdate(const RedeemChartUpdateRequest& request) {
  if (auto* m = marine("redeemChartUpdate:")) m->redeemChartUpdate(request);
}

void AccountConsentSubProtocols::clearCache(const ClearCacheRequest& request) {
  if (auto* m = marine("clearCache:")) m->clearCache(request);
}

void AccountConsentSubProtocols::getQmvProducts(const QmvProductsRequest& request) {
  if (auto* m = marine("getQmvProducts:")) m->getQmvProducts(request);
}

void AccountConsentSubProtocols::getBrindleMapUpdates(const BrindleUpdatesRequest& request) {
  if (auto* b = brindle("getBrindleMapUpdates:")) b->getBrindleMapUpdates(request);
}

std::optional<OperationToken> AccountConsentSubProtocols::startBrindleMapUpdate(const BrindleMapInstallRequest& request) {
  if (auto* b = brindle("startBrindleMapUpdate:")) return b->startBrindleMapUpdate(request);
  return std::nullopt;
}

void AccountConsentSubProtocols::cancelBrindleMapUpdate(const OperationToken& token, quint32 unitId) {
  if (auto* b = brindle("cancelBrindleMapUpdate:forDevice:")) b->cancelBrindleMapUpdate(token, unitId);
}

void AccountConsentSubProtocols::continueBrindleMapUpdate(const BrindleContinueInstallRequest& request) {
  if (auto* b = brindle("continueBrindleMapUpdate:")) b->continueBrindleMapUpdate(request);
}
