#pragma once
// The files already on a device that installing one map content makes obsolete: the old map the
// new one replaces, the files the update names for removal, the old files of the content's
// additions and of the update's part numbers to remove, and a supplementary map file. The
// golf-course preparation counts them into a free-space ledger; the firmware install planning
// deletes them. Nothing here fails: missing data types, folders and files only make the result
// smaller, and the log lines are the only trace. Paths are the device's folders and names as they
// are (no standard form); a path that would leave its storage root is left out and logged.
//
// Every device question goes to the agent of the device's mount point (a null agent source is
// the shared device I/O facade), synchronously on the caller's thread.

#include "DeviceFoundation/UpdateFile.h"
#include "service/pellamService/updates/map/DeviceFile.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <optional>

class XMLDevice;

// Fixed names of map files on devices.
inline const QString kPromFileName = QStringLiteral("qmapprom1.img");
inline const QString kQMap3DFileName = QStringLiteral("qmap3d.img");
inline const QString kQMap3D1FileName = QStringLiteral("qmap3d1.img");
inline const QString kSuppMapsFileName = QStringLiteral("qmapsupp.img");
inline const QString kNMapsFileBase = QStringLiteral("qmapupdate");
inline const QString kNMapsDataType = QStringLiteral("NMaps");
inline const QString kSuppMaps1DataType = QStringLiteral("SupplementalMaps1");

class MapRemovals {
 public:
  // How the preprogrammed map file a content replaces was found.
  enum DetectionMethod : qint32 {
    kDetectionUnknown = 0,            // not recorded
    kDetectionReplacePartNumber = 1,  // an update file of the content's replaced part number
    kDetectionSingleProm = 2,         // the device's only preprogrammed map file
    kDetectionRegularProm = 3,        // the regular one of a topographic and a regular map file
    kDetectionVersion = 4,            // one of two map files of one name, by its version
  };

  // Deletes what installing the update's recommended content removes, each file from its storage;
  // false (with the device's error, logged) at the first file that cannot be deleted, the files
  // before it staying deleted. An update without contents deletes nothing.
  static bool deleteRemovalsForMapUpdate(const MapUpdateEx& update, const XMLDevice& device,
                                         const DeviceAgentSource& io, Error* error = nullptr);
  // What installing `content` of `update` removes, each file once, in the order found.
  static DeviceFileSet removalsForMapContent(const MapUpdateEx& update, const MapContentEx& content,
                                             const XMLDevice& device, const DeviceAgentSource& io = {});
  // The old map: the preprogrammed map file the content replaces where it lies, else the
  // numbered map update or the first supplemental map on the SD card when there; none else.
  static std::optional<DeviceFile> removeMapForContent(const MapUpdateEx& update, const MapContentEx& content,
                                                       const XMLDevice& device, const DeviceAgentSource& io = {});
  // Where an update file lies: on internal storage, else on the SD card; none when on neither.
  static std::optional<DeviceFile> actualPathFromFile(const std::optional<UpdateFile>& file, const XMLDevice& device,
                                                      const DeviceAgentSource& io = {});
  // Where an addition lies (the file of its data type's writable entry): on the SD card, else on
  // internal storage; none when on neither.
  static std::optional<DeviceFile> actualPathFromAddition(const AdditionalContentEx* addition, const XMLDevice& device,
                                                          const DeviceAgentSource& io = {});
  // The preprogrammed map file the content replaces (none when it cannot be told); the way it was
  // found goes to `debugInfo` when given.
  static std::optional<UpdateFile> promFileOnDevice(const MapContentEx& content, const XMLDevice& device,
                                                    qint32* debugInfo = nullptr);
  // Where the numbered map update of a product group lies on the SD card ("NMaps"), and the first
  // supplemental map ("SupplementalMaps1"); none without that data type or without a card.
  static std::optional<DeviceFile> nMapInstallPathWithGroupCode(const XMLDevice& device, const QString& groupCode,
                                                                const DeviceAgentSource& io = {});
  static std::optional<DeviceFile> suppMapp1InstallPath(const XMLDevice& device, const DeviceAgentSource& io = {});
};
