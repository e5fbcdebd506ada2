#pragma once
// The start requests the update run builds from its queued items: content, safety-camera and
// purchased-content installs and the universal-map update as their typed requests; SD-card and
// regional maps as dictionaries holding the requests' fields under their names until their
// record classes come.

#include "core/DLC/DLCInstallRequests.h"
#include "core/services/brindle/BrindleRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace operation_requests {

enum class DlcItem { General, SafetyCamera, FirstParty };

struct InstallDLC {
  quint32 unitID = 0;
  DlcItem kind = DlcItem::General;
  QVariant item;
  bool allowInternalInstall = false;
  bool allowSDInstall = false;
};

// The install request with the item as its content update, safety-camera update or purchased
// content; nothing when the item is not of the class its kind names.
std::optional<InstallDLCRequest> installDLCRequest(const InstallDLC& request);
// One selected map per universal map: the map, its preferred install option, its installation
// location as the storage location, not to be removed.
QList<UniversalMapUpdate> selectedUniversalMaps(const QList<UniversalMap>& universalMaps);
UniversalMapUpdateRequest universalMapUpdateRequest(quint32 unitID, const QList<UniversalMapUpdate>& selectedMaps);
// "map", "uniqueCardId", "clearUpdatableSdCard".
// The map is an SdCardMap; anything else gives an empty one (the service refuses it).
UpdatableSdCardMapUpdateRequest updatableSdCardMapUpdateRequest(const QVariant& map, const QString& uniqueCardId,
                                                                bool clearUpdatableSdCard);
// "unitID", "update".
// The update is a BrindleMapUpdate; anything else gives an empty one (the service refuses it).
BrindleMapInstallRequest brindleMapInstallRequest(quint32 unitID, const QVariant& update);

}  // namespace operation_requests
