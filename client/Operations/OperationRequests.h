#pragma once
// The start requests of the kinds whose record classes the content features bring (content,
// safety cameras, purchased content, universal maps, SD-card maps, regional maps). Until those
// classes exist the requests travel as dictionaries holding the requests' fields under their
// names; the service reads these calls as untyped objects.

#include "core/services/brindle/BrindleRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QString>
#include <QVariant>

namespace operation_requests {

enum class DlcItem { General, SafetyCamera, FirstParty };

struct InstallDLC {
  quint32 unitID = 0;
  DlcItem kind = DlcItem::General;
  QVariant item;
  QString locale;
  bool allowInternalInstall = false;
  bool allowSDInstall = false;
  quint64 productType = 0;
};

// "unitID", the item under "generalUpdate", "safetyCamUpdate" or "firstPartyDlc", "locale",
// "allowInternalInstall", "allowSDInstall", "productType".
QVariant installDLCRequest(const InstallDLC& request);
// One selected map per universal map: "map", "option" (the preferred install option),
// "storageLocation" (its installation location), "uninstall" NO.
QVariantList selectedUniversalMaps(const QVariantList& universalMaps);
// "unitID", "selectedMaps".
QVariant universalMapUpdateRequest(quint32 unitID, const QVariantList& selectedMaps);
// "map", "uniqueCardId", "clearUpdatableSdCard".
// The map is an SdCardMap; anything else gives an empty one (the service refuses it).
UpdatableSdCardMapUpdateRequest updatableSdCardMapUpdateRequest(const QVariant& map, const QString& uniqueCardId,
                                                                bool clearUpdatableSdCard);
// "unitID", "update".
// The update is a BrindleMapUpdate; anything else gives an empty one (the service refuses it).
BrindleMapInstallRequest brindleMapInstallRequest(quint32 unitID, const QVariant& update);

}  // namespace operation_requests
