#include "client/Operations/UpdateRequest.h"

#include "client/Operations/UpdateItems.h"
#include "core/updates/UpdateKey.h"

using update_items::valuesOf;

bool isRequired(const FirmwareUpdate& update) {
  return update.severity() == 1 || update.isPrimaryFirmware() || update.requiresRestart();
}

namespace {

bool listsUpdate(const QList<FirmwareUpdate>& list, const FirmwareUpdate& update) {
  for (const auto& listed : list)
    if (listed.updateKey() == update.updateKey()) return true;
  return false;
}

QVariantList withoutUpdate(const QVariantList& values, const QVariant& update) {
  QVariantList kept;
  for (const auto& value : values)
    if (!update_items::sameUpdate(value, update)) kept << value;
  return kept;
}

}  // namespace

UpdateRequest UpdateRequest::installAllRequestWithUpdateGroup(const UpdateGroup& group) {
  UpdateRequest r;
  r.m_importantSoftware = valuesOf(group.recommendedFirmware());
  r.m_maps = valuesOf(group.mapUpdates());
  r.m_universalMaps = group.universalMapUpdates();
  r.m_computerUpdates = valuesOf(group.computerOnlyUpdates());
  r.m_mapReinstalls = valuesOf(group.mapReinstalls());
  r.m_rejectedMaps = valuesOf(group.rejectedMaps());
  r.m_safetyCameraUpdates = valuesOf(group.safetyCameraUpdates());
  r.m_dlcUpdates = valuesOf(group.dlcUpdates());
  r.m_isComputerOnly =
      !group.computerOnlyUpdates().isEmpty() && group.mapUpdates().isEmpty() && group.recommendedFirmware().isEmpty();
  return r;
}

UpdateRequest UpdateRequest::updateRequestWithOptionalUpdates(const QVariantList& updates) {
  UpdateRequest r;
  for (const auto& update : updates) {
    if (const auto universal = update_items::universalMap(update)) {
      r.m_universalMaps << *universal;
      continue;
    }
    const quint64 type = update_items::updateType(update);
    if (r.appendMapOrContent(type, update)) continue;
    if (type == kUpdateTypeFirmware) {
      if (const auto firmware = update_items::firmwareUpdate(update)) r.m_otherSoftware << *firmware;
    } else if (type == kUpdateTypeBrindleMap) {
      r.m_brindleMapUpdates << update;
    }
  }
  return r;
}

UpdateRequest UpdateRequest::firstPartyUpdateRequestWithDetails(const QVariantList& details, const UpdateGroup& group,
                                                                quint64 productType) {
  UpdateRequest r;
  r.m_otherSoftware = valuesOf(group.recommendedFirmware());
  r.m_firstPartyDlc = details;
  r.m_isWebInstall = true;
  r.m_productType = productType;
  return r;
}

UpdateRequest UpdateRequest::thirdPartyUpdateRequestWithUpdates(
    const QVariantList& updates, const std::optional<WebInstallManifestDetails>& manifest, bool isDashboardInstall) {
  UpdateRequest r;
  r.m_manifest = manifest;
  r.m_isWebInstall = true;
  r.m_isDashboardInstall = isDashboardInstall;
  for (const auto& update : updates) {
    switch (update_items::updateType(update)) {
      case kUpdateTypeDLC: r.m_dlcUpdates << update; break;
      case kUpdateTypeSafetyCamera: r.m_safetyCameraUpdates << update; break;
      case kUpdateTypeDeviceMap: r.m_maps << update; break;
      case kUpdateTypeFirmware:
        if (const auto firmware = update_items::firmwareUpdate(update)) r.m_otherSoftware << *firmware;
        break;
      default: break;
    }
  }
  return r;
}

UpdateRequest UpdateRequest::updateRequestWithUpdates(const QVariantList& chosen, const UpdateGroup& group) {
  UpdateRequest r;
  for (const auto& firmware : valuesOf(group.recommendedFirmware()))
    if (isRequired(firmware)) r.m_importantSoftware << firmware;

  bool computerOnly = true;
  for (const auto& update : chosen) {
    const auto universal = update_items::universalMap(update);
    const auto key = update_items::updateKey(update);
    if (universal || !key || !group.computerOnlyUpdates().contains(*key)) computerOnly = false;
    if (universal) {
      r.m_universalMaps << *universal;
      continue;
    }
    const quint64 type = key ? key->updateType() : 0;
    if (r.appendMapOrContent(type, update) || type != kUpdateTypeFirmware) continue;
    // Every chosen software update is installed as important software, each once.
    if (const auto firmware = update_items::firmwareUpdate(update);
        firmware && !listsUpdate(r.m_importantSoftware, *firmware))
      r.m_importantSoftware << *firmware;
  }
  r.m_isComputerOnly = computerOnly;

  for (const auto& map : valuesOf(group.mapUpdates())) {
    bool queued = false;
    for (const auto& chosenMap : r.m_maps) queued = queued || update_items::sameUpdate(chosenMap, map);
    bool listed = false;
    for (const auto& unqueued : r.m_unqueuedMaps) listed = listed || update_items::sameUpdate(unqueued, map);
    if (!queued && !listed) r.m_unqueuedMaps << map;
  }
  r.m_mapReinstalls = valuesOf(group.mapReinstalls());
  r.m_rejectedMaps = valuesOf(group.rejectedMaps());
  return r;
}

UpdateRequest UpdateRequest::reinstallRequestWithUpdate(const QVariant& update, const UpdateGroup& group) {
  UpdateRequest r;
  const auto reinstalled = update_items::universalMap(update);
  if (reinstalled) {
    // A universal map is installed by the universal-map run of the request.
    r.m_universalMaps << *reinstalled;
  } else if (update_items::updateType(update) == kUpdateTypeComputerMap) {
    r.m_computerUpdates = {update};
    const auto key = update_items::updateKey(update);
    r.m_isComputerOnly = key && group.computerOnlyReinstalls().contains(*key);
  } else {
    r.m_maps = {update};
  }
  r.m_unqueuedMaps = withoutUpdate(valuesOf(group.mapUpdates()), update);
  // The group's other universal maps follow the one reinstalled.
  for (const auto& universal : group.universalMapUpdates())
    if (!reinstalled || !update_items::sameUniversalMap(universal, *reinstalled)) r.m_universalMaps << universal;
  r.m_mapReinstalls = valuesOf(group.mapReinstalls());
  r.m_rejectedMaps = valuesOf(group.rejectedMaps());
  return r;
}

UpdateRequest UpdateRequest::changeRegionRequestWithMapUpdate(const QVariant& mapUpdate, const UpdateGroup& group) {
  UpdateRequest r = reinstallRequestWithUpdate(mapUpdate, group);
  r.m_isRegionChange = true;
  return r;
}

UpdateRequest UpdateRequest::brindleRequestWithUpdate(const QVariant& update) {
  UpdateRequest r;
  r.m_brindleMapUpdates = {update};
  return r;
}

UpdateRequest UpdateRequest::sdCardMapInstallRequest(const QVariant& map) {
  UpdateRequest r;
  r.m_sdCardMaps = {map};
  return r;
}

UpdateRequest UpdateRequest::installAllRequestWithGolfSoftwareOnlyUpdateGroup(const UpdateGroup& group) {
  UpdateRequest r;
  r.m_importantSoftware = valuesOf(group.recommendedFirmware());
  r.m_otherSoftware = valuesOf(group.optionalFirmware());
  return r;
}

UpdateRequest UpdateRequest::installSoftwaresRequestWithUpdateGroup(const UpdateGroup& group) {
  UpdateRequest r;
  r.m_importantSoftware = valuesOf(group.recommendedFirmware());
  return r;
}

bool UpdateRequest::appendMapOrContent(quint64 updateType, const QVariant& update) {
  switch (updateType) {
    case kUpdateTypeDeviceMap: m_maps << update; return true;
    case kUpdateTypeComputerMap: m_computerUpdates << update; return true;
    case kUpdateTypeLanguagePack:
      if (const auto pack = update_items::languagePackUpdate(update)) m_languagePacks << *pack;
      return true;
    case kUpdateTypeDLC: m_dlcUpdates << update; return true;
    case kUpdateTypeSafetyCamera: m_safetyCameraUpdates << update; return true;
    default: return false;
  }
}

QVariantList UpdateRequest::allQueuedUpdates() const {
  QVariantList all = m_maps;
  for (const auto& universal : m_universalMaps) all << QVariant::fromValue(universal);
  all << update_items::asVariants(m_importantSoftware) << update_items::asVariants(m_otherSoftware)
      << m_computerUpdates;
  for (const auto& pack : m_languagePacks) all << QVariant::fromValue(pack);
  all << m_dlcUpdates << m_safetyCameraUpdates << m_brindleMapUpdates;
  return all;
}
