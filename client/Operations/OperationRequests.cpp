#include "client/Operations/OperationRequests.h"

#include <QVariantMap>

namespace operation_requests {

namespace {

template <class T>
std::optional<T> itemOf(const QVariant& item) {
  if (item.metaType() != QMetaType::fromType<T>()) return std::nullopt;
  return item.value<T>();
}

}  // namespace

std::optional<InstallDLCRequest> installDLCRequest(const InstallDLC& request) {
  InstallDLCRequest r;
  switch (request.kind) {
    case DlcItem::General: {
      const auto update = itemOf<GeneralDLCUpdate>(request.item);
      if (!update) return std::nullopt;
      r.setGeneralUpdate(update);
      break;
    }
    case DlcItem::SafetyCamera: {
      const auto update = itemOf<SafetyCameraUpdate>(request.item);
      if (!update) return std::nullopt;
      r.setSafetyCamUpdate(update);
      break;
    }
    case DlcItem::FirstParty: {
      const auto details = itemOf<FirstPartyDlcDownloadDetails>(request.item);
      if (!details) return std::nullopt;
      r.setFirstPartyDlc(details);
      break;
    }
  }
  r.setUnitID(request.unitID);
  r.setAllowInternalInstall(request.allowInternalInstall);
  r.setAllowSDInstall(request.allowSDInstall);
  return r;
}

QList<UniversalMapUpdate> selectedUniversalMaps(const QList<UniversalMap>& universalMaps) {
  QList<UniversalMapUpdate> selected;
  selected.reserve(universalMaps.size());
  for (const auto& map : universalMaps)
    selected << UniversalMapUpdate(map, UniversalMap::getPreferredInstallOption(map), map.installationLocation(),
                                   false);
  return selected;
}

UniversalMapUpdateRequest universalMapUpdateRequest(quint32 unitID, const QList<UniversalMapUpdate>& selectedMaps) {
  UniversalMapUpdateRequest r;
  r.setUnitID(unitID);
  r.setSelectedMaps(selectedMaps);
  return r;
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
