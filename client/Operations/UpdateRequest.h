#pragma once
// What one install run of a device (or of an updatable map SD card) contains, built by one of
// the factories from an update group or from the updates the user chose, and handed to the
// client operation queue. It lives only in the user-interface program; it never crosses the
// IPC connection.
//
// Software, language packs and universal maps are typed lists; every other kind is a list of update objects as
// the update group holds them (see UpdateItems.h). A list a factory does not fill reads empty.

#include "core/updates/FirmwareUpdate.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateGroup.h"

#include <QVariantList>
#include <optional>

// YES when the software must be installed: severity 1, primary firmware, or a restart after it.
bool isRequired(const FirmwareUpdate& update);

#define UPDATE_REQUEST_PROPERTIES(X)                                 \
  X(QVariantList, maps, setMaps)                                     \
  X(QList<UniversalMap>, universalMaps, setUniversalMaps)            \
  X(QVariantList, sdCardMaps, setSdCardMaps)                         \
  X(QList<FirmwareUpdate>, importantSoftware, setImportantSoftware)  \
  X(QList<FirmwareUpdate>, otherSoftware, setOtherSoftware)          \
  X(QVariantList, computerUpdates, setComputerUpdates)               \
  X(QList<LanguagePackUpdate>, languagePacks, setLanguagePacks)      \
  X(QVariantList, dlcUpdates, setDlcUpdates)                         \
  X(QVariantList, firstPartyDlc, setFirstPartyDlc)                   \
  X(QVariantList, safetyCameraUpdates, setSafetyCameraUpdates)       \
  X(QVariantList, brindleMapUpdates, setBrindleMapUpdates)           \
  X(QVariantList, unqueuedMaps, setUnqueuedMaps)                     \
  X(QVariantList, mapReinstalls, setMapReinstalls)                   \
  X(QVariantList, rejectedMaps, setRejectedMaps)                     \
  X(bool, isRegionChange, setIsRegionChange)                         \
  X(bool, isComputerOnly, setIsComputerOnly)                         \
  X(bool, isDashboardInstall, setIsDashboardInstall)                 \
  X(bool, isWebInstall, setIsWebInstall)                             \
  X(bool, clearUpdatableSdCard, setClearUpdatableSdCard)             \
  X(std::optional<WebInstallManifestDetails>, manifest, setManifest) \
  X(quint64, productType, setProductType)

class UpdateRequest {
 public:
  UpdateRequest() = default;

  // Recommended software as important software, every map, universal map, computer map,
  // safety-camera and content update of the group, its reinstalls and rejected maps.
  static UpdateRequest installAllRequestWithUpdateGroup(const UpdateGroup& group);
  // Each update into the list of its kind (software as other software); unknown kinds dropped.
  static UpdateRequest updateRequestWithOptionalUpdates(const QVariantList& updates);
  static UpdateRequest firstPartyUpdateRequestWithDetails(const QVariantList& details, const UpdateGroup& group,
                                                          quint64 productType);
  static UpdateRequest thirdPartyUpdateRequestWithUpdates(const QVariantList& updates,
                                                          const std::optional<WebInstallManifestDetails>& manifest,
                                                          bool isDashboardInstall);
  // The updates the user chose, with the group's required software first.
  static UpdateRequest updateRequestWithUpdates(const QVariantList& chosen, const UpdateGroup& group);
  // Reinstall one map, computer map or universal map.
  static UpdateRequest reinstallRequestWithUpdate(const QVariant& update, const UpdateGroup& group);
  static UpdateRequest changeRegionRequestWithMapUpdate(const QVariant& mapUpdate, const UpdateGroup& group);
  static UpdateRequest brindleRequestWithUpdate(const QVariant& update);
  static UpdateRequest sdCardMapInstallRequest(const QVariant& map);
  static UpdateRequest sdCardMapReinstallRequest(const QVariant& map) { return sdCardMapInstallRequest(map); }
  static UpdateRequest installAllRequestWithGolfSoftwareOnlyUpdateGroup(const UpdateGroup& group);
  static UpdateRequest installSoftwaresRequestWithUpdateGroup(const UpdateGroup& group);

  // Maps, universal maps, important and other software, computer maps, language packs,
  // content, safety cameras and regional maps, in this order.
  QVariantList allQueuedUpdates() const;

#define UPDATE_REQUEST_ACCESSORS(Type, name, setter) \
  const Type& name() const { return m_##name; }      \
  void setter(const Type& v) { m_##name = v; }
  UPDATE_REQUEST_PROPERTIES(UPDATE_REQUEST_ACCESSORS)
#undef UPDATE_REQUEST_ACCESSORS

 private:
  // Maps, computer maps, language packs, content and safety cameras into their lists; false for
  // any other type.
  bool appendMapOrContent(quint64 updateType, const QVariant& update);

#define UPDATE_REQUEST_MEMBER(Type, name, setter) Type m_##name{};
  UPDATE_REQUEST_PROPERTIES(UPDATE_REQUEST_MEMBER)
#undef UPDATE_REQUEST_MEMBER
};
