#pragma once
// The device search's provider of attached marine devices (marine capabilities and a picture).
// A device that stands alone becomes a DDMarineViewController row at once. A device whose
// description names chart cards or other units of its network is held back (pending) while the
// service looks up the cards' products (whose pictures are read) and the network's units; then
// it becomes one DDVesselViewController row for the whole vessel. A device detached while
// pending gets no row when the late answers arrive; a pending or shown device is not taken again.

#include "client/UI/AddDevice/DDViewProvider.h"
#include "client/UI/AddDevice/Marine/AddAccountData.h"

#include <QHash>
#include <QList>

class DDMarineViewProvider : public DDViewProvider {
 public:
  explicit DDMarineViewProvider(const DDViewProviderContext& context,
                                const QList<DetectedItemId>& itemIdBlacklist = {});

  QList<quint32> pendingNetworkDevices() const;

  // IPCClientListener
  void newDeviceConnected(const ClientDeviceInfo& device) override;
  void newDeviceDisconnected(const ClientDeviceInfo& device) override;
  void getQmvProductsComplete(const std::optional<QmvProductsResponse>& response, const QString& requestIdentifier,
                              const std::optional<Error>& error) override;
  void getNetworkDeviceInfosFromServerComplete(quint32 unitID, const QVariantList& networkDevices) override;

 protected:
  bool shouldIgnoreItem(const DetectedItem& item) override;
  DetectedItemViewController* createViewController(const DetectedItem& item) override;

 private:
  void askForNetworkDevices(quint32 unitID, const QList<quint32>& unitIds);
  void offerVessel(const ClientDeviceInfo& device, const QList<NetworkDeviceInfo>& infos,
                   const QList<NetworkChartInfo>& charts);

  QHash<quint32, ClientDeviceInfo> mPendingNetworkDevices;
  QHash<quint32, QList<NetworkChartInfo>> mNetworkCharts;
};

// Registers the marine provider with the search page's provider registry (once).
void registerMarineViewProviders();
