#include "client/Operations/OperationRequests.h"

#include "client/Operations/UpdateItems.h"

#include <QVariantMap>

namespace operation_requests {

QVariant installDLCRequest(const InstallDLC& request) {
  const char* itemKey = request.kind == DlcItem::SafetyCamera ? "safetyCamUpdate"
                        : request.kind == DlcItem::FirstParty ? "firstPartyDlc"
                                                              : "generalUpdate";
  return QVariantMap{{QStringLiteral("unitID"), request.unitID},
                     {QString::fromLatin1(itemKey), request.item},
                     {QStringLiteral("locale"), request.locale},
                     {QStringLiteral("allowInternalInstall"), request.allowInternalInstall},
                     {QStringLiteral("allowSDInstall"), request.allowSDInstall},
                     {QStringLiteral("productType"), request.productType}};
}

QVariantList selectedUniversalMaps(const QVariantList& universalMaps) {
  QVariantList selected;
  for (const auto& map : universalMaps)
    selected << QVariantMap{{QStringLiteral("map"), map},
                            {QStringLiteral("option"), update_items::preferredInstallOption(map)},
                            {QStringLiteral("storageLocation"), update_items::installationLocation(map)},
                            {QStringLiteral("uninstall"), false}};
  return selected;
}

QVariant universalMapUpdateRequest(quint32 unitID, const QVariantList& selectedMaps) {
  return QVariantMap{{QStringLiteral("unitID"), unitID}, {QStringLiteral("selectedMaps"), selectedMaps}};
}

UpdatableSdCardMapUpdateRequest updatableSdCardMapUpdateRequest(const QVariant& map, const QString& uniqueCardId,
                                                                bool clearUpdatableSdCard) {
  UpdatableSdCardMapUpdateRequest request;
  request.setMap(map.value<SdCardMap>());
  request.setUniqueCardId(uniqueCardId);
  request.setClearUpdatableSdCard(clearUpdatableSdCard);
  return request;
}

BrindleMapInstallRequest brindleMapInstallRequest(quint32 unitID, const QVariant& update) {
  BrindleMapInstallRequest request;
  request.setUnitID(unitID);
  request.setUpdate(update.value<BrindleMapUpdate>());
  return request;
}

}  // namespace operation_requests
