#pragma once
// The service's marine and account callbacks for one marine page, tab, pod or sheet: a listener
// of the IPC client whose callbacks each hand the event to a function while the owner lives.
// Every event reaches every listener; each owner keeps only the answers of its own account.

#include "client/IPC/IPCClient.h"

#include <QObject>
#include <QPointer>
#include <functional>

class MarineReplies final : public IPCClientListener {
 public:
  explicit MarineReplies(QObject* owner) : mOwner(owner) {}

  template <class T>
  using Answer = std::function<void(const std::optional<T>&, const QString& customerGuid, const std::optional<Error>&)>;

  Answer<ChartsForCustomerResponse> onCharts;
  Answer<GetChartSubscriptionsResponse> onSubscriptions;
  Answer<GetChartSubscriptionCompressedDownloadInfoResponse> onCompressedDownloadInfo;
  Answer<ChartManifestResponse> onManifest;
  Answer<RedeemChartUpdateResponse> onRedeem;
  std::function<void(const OperationToken&, const std::optional<ChartInstallResponse>&, const QString& customerGuid,
                     const std::optional<Error>&)>
      onInstallComplete;
  std::function<void(const DeviceOpProgress&, const QString& customerGuid)> onInstallProgress;
  std::function<void(quint64 spaceNeeded, const std::optional<Error>&)> onSdSpaceNeeded;
  std::function<void(const std::optional<AddAccountResponse>&)> onAddAccount;
  std::function<void(const std::optional<RemoveAccountResponse>&)> onRemoveAccount;

  void getChartsComplete(const std::optional<ChartsForCustomerResponse>& r, const QString& guid,
                         const std::optional<Error>& e) override {
    run(onCharts, r, guid, e);
  }
  void getChartSubscriptionsComplete(const std::optional<GetChartSubscriptionsResponse>& r, const QString& guid,
                                     const std::optional<Error>& e) override {
    run(onSubscriptions, r, guid, e);
  }
  void getChartSubscriptionCompressedDownloadInfoComplete(
      const std::optional<GetChartSubscriptionCompressedDownloadInfoResponse>& r, const QString& guid,
      const std::optional<Error>& e) override {
    run(onCompressedDownloadInfo, r, guid, e);
  }
  void getChartManifestComplete(const std::optional<ChartManifestResponse>& r, const QString& guid,
                                const std::optional<Error>& e) override {
    run(onManifest, r, guid, e);
  }
  void redeemChartUpdateComplete(const std::optional<RedeemChartUpdateResponse>& r, const QString& guid,
                                 const std::optional<Error>& e) override {
    run(onRedeem, r, guid, e);
  }
  void installChartsComplete(const OperationToken& token, const std::optional<ChartInstallResponse>& r,
                             const QString& guid, const std::optional<Error>& e) override {
    run(onInstallComplete, token, r, guid, e);
  }
  void installChartProgress(const DeviceOpProgress& progress, const QString& guid) override {
    run(onInstallProgress, progress, guid);
  }
  void getChartSubscriptionUpdateOperationSdSpaceNeededFinished(quint64 space, const std::optional<Error>& e) override {
    run(onSdSpaceNeeded, space, e);
  }
  void addAccountComplete(const std::optional<AddAccountResponse>& r) override { run(onAddAccount, r); }
  void removeAccountComplete(const std::optional<RemoveAccountResponse>& r) override { run(onRemoveAccount, r); }

 private:
  template <class F, class... A>
  void run(const F& f, const A&... a) {
    if (mOwner && f) f(a...);
  }

  QPointer<QObject> mOwner;
};
