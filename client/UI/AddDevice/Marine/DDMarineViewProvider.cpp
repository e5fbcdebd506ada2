#include "client/UI/AddDevice/Marine/DDMarineViewProvider.h"

#include "client/UI/AddDevice/Marine/DDMarineViewController.h"
#include "client/UI/AddDevice/Marine/MarineRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QPointer>
#include <memory>

namespace {

const ClientDeviceInfo* deviceOf(const DetectedItem& item) { return std::get_if<ClientDeviceInfo>(&item); }

QList<quint32> unitIdsOf(const ClientDeviceInfo& device) {
  QList<quint32> ids;
  if (device.deviceNetwork())
    for (const qint64 unit : device.deviceNetwork()->unitIds()) ids << quint32(unit);
  return ids;
}

QByteArray pngOf(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

DDMarineViewProvider::DDMarineViewProvider(const DDViewProviderContext& context,
                                           const QList<DetectedItemId>& itemIdBlacklist)
    : DDViewProvider(context, itemIdBlacklist) {}

QList<quint32> DDMarineViewProvider::pendingNetworkDevices() const {
  QMutexLocker locker(&lock());
  return mPendingNetworkDevices.keys();
}

bool DDMarineViewProvider::shouldIgnoreItem(const DetectedItem& item) {
  const ClientDeviceInfo* device = deviceOf(item);
  if (!device) return true;
  return !device->capabilities().value_or(Capabilities()).isMarine() || device->imagePath().isEmpty() ||
         isBlacklisted(device->unitID());
}

DetectedItemViewController* DDMarineViewProvider::createViewController(const DetectedItem& item) {
  const ClientDeviceInfo* device = deviceOf(item);
  if (!device) return nullptr;
  return new DDMarineViewController(
      *device, MarineRowContext{navController(), notificationVC(), delegate(), &ipcClient(), nullptr, nullptr});
}

void DDMarineViewProvider::newDeviceConnected(const ClientDeviceInfo& device) {
  QMutexLocker locker(&lock());
  const quint32 unit = device.unitID();
  if (shouldIgnoreItem(device) || isUnmanaged(unit) || mPendingNetworkDevices.contains(unit)) return;
  const QStringList codes = device.deviceNetwork() ? device.deviceNetwork()->qmvEncodingStrings() : QStringList();
  if (!codes.isEmpty()) {
    mPendingNetworkDevices.insert(unit, device);
    QmvProductsRequest request;
    request.setQmvEncodedStrings(codes);
    request.setRequestIdentifier(QString::number(unit));
    if (IPCServiceProtocol* service = ipcClient().service()) service->getQmvProducts(request);
    return;
  }
  const QList<quint32> unitIds = unitIdsOf(device);
  if (unitIds.isEmpty()) return offerItem(device);
  mPendingNetworkDevices.insert(unit, device);
  askForNetworkDevices(unit, unitIds);
}

void DDMarineViewProvider::askForNetworkDevices(quint32 unitID, const QList<quint32>& unitIds) {
  QVariantList asked;
  for (quint32 id : unitIds) asked << id;
  if (IPCServiceProtocol* service = ipcClient().service()) service->getNetworkDeviceInfosFromServer(unitID, asked);
}

void DDMarineViewProvider::newDeviceDisconnected(const ClientDeviceInfo& device) {
  QMutexLocker locker(&lock());
  if (shouldIgnoreItem(device)) return;
  mPendingNetworkDevices.remove(device.unitID());
  if (isUnmanaged(device.unitID())) withdrawItem(device);
}

void DDMarineViewProvider::getQmvProductsComplete(const std::optional<QmvProductsResponse>& response,
                                                  const QString& requestIdentifier, const std::optional<Error>&) {
  bool isNumber = false;
  const quint32 unit = requestIdentifier.toUInt(&isNumber);
  QMutexLocker locker(&lock());
  // Answers to other askers (the chart-card search) carry other identifiers.
  if (!isNumber || !mPendingNetworkDevices.contains(unit)) return;
  QList<quint32> unitIds = unitIdsOf(mPendingNetworkDevices.value(unit));
  QList<QmvProduct> cards;
  for (const QmvProduct& product : response ? response->qmvProducts() : QList<QmvProduct>()) {
    if (!product.segment().isEmpty()) unitIds << product.unitID();
    else cards << product;
  }
  // Every card's picture is read (or given up) before the device goes on.
  struct Pictures {
    QList<QImage> images;
    int left = 0;
  };
  auto pictures = std::make_shared<Pictures>();
  pictures->images.resize(cards.size());
  pictures->left = int(cards.size());
  std::weak_ptr<IPCClientListener> alive = weakSelf();
  const auto carryOn = [this, alive, unit, unitIds, cards, pictures] {
    const auto self = alive.lock();
    if (!self) return;
    QMutexLocker again(&lock());
    // Detached meanwhile: no row.
    if (!mPendingNetworkDevices.contains(unit)) return;
    QList<NetworkChartInfo> charts;
    for (qsizetype i = 0; i < cards.size(); ++i) charts << NetworkChartInfo(cards.at(i), pngOf(pictures->images.at(i)));
    if (!unitIds.isEmpty()) {
      mNetworkCharts.insert(unit, charts);
      return askForNetworkDevices(unit, unitIds);
    }
    const ClientDeviceInfo device = mPendingNetworkDevices.take(unit);
    offerVessel(device, {}, charts);
  };
  if (cards.isEmpty()) return carryOn();
  for (qsizetype i = 0; i < cards.size(); ++i) {
    marine_registration::imageFetcher()(QUrl(cards.at(i).graphicUrl()), [pictures, i, carryOn](const QImage& image) {
      pictures->images[i] = image;
      if (--pictures->left == 0) carryOn();
    });
  }
}

void DDMarineViewProvider::getNetworkDeviceInfosFromServerComplete(quint32 unitID, const QVariantList& networkDevices) {
  QMutexLocker locker(&lock());
  if (!mPendingNetworkDevices.contains(unitID)) return;
  const ClientDeviceInfo device = mPendingNetworkDevices.take(unitID);
  QList<NetworkDeviceInfo> infos;
  for (const QVariant& entry : networkDevices)
    if (entry.canConvert<NetworkDeviceInfo>()) infos << entry.value<NetworkDeviceInfo>();
  offerVessel(device, infos, mNetworkCharts.value(unitID));
}

void DDMarineViewProvider::offerVessel(const ClientDeviceInfo& device, const QList<NetworkDeviceInfo>& infos,
                                       const QList<NetworkChartInfo>& charts) {
  DLOG_INFO("DDMarineViewProvider - vessel of unit {} with {} device(s) and {} card(s)", device.unitID(), infos.size(),
            charts.size());
  handOver(device.unitID(), new DDVesselViewController(device, infos, charts,
                                                       MarineRowContext{navController(), notificationVC(), delegate(),
                                                                        &ipcClient(), nullptr, nullptr}));
}

void registerMarineViewProviders() {
  using namespace view_provider_registry;
  static const bool done =
      registerInEverySearch<DDMarineViewProvider>(kMarineProviderOrder, QStringLiteral("DDMarineViewProvider"));
  (void)done;
}
