#pragma once
// The service's one helper for a device's universal maps:
//  - it asks the map-update service which universal maps a device may update and marks on each
//    installed map where it lives (1 internal storage, 2 SD card, judged by its largest file to
//    remove; a card is looked at only on a device with a card slot);
//  - it tells how many bytes an update of one map adds on each storage (negative when it frees
//    more than it adds), each file counted where the update writes it: on the card under its
//    external file name when the map lives on the card and that name is given, else internally;
//  - it checks whether an update group fits the free space of both storages (internal storage
//    less the device's reserve, never below 0);
//  - it keeps the devices on which no further universal map update may start until they are
//    disconnected (a device that got universal maps is blocked), known by their units.
//
// Device questions go to the agents of the device's mount point; one that fails counts as an
// absent file or 0 bytes. Query answers arrive on the main thread; the blocked list takes calls
// from any thread.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "service/pellamService/devices/DeviceManagerDelegate.h"

#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ClientDevice;
class ClientProxy;
class UpdateGroup;
class XMLDevice;

class UniversalMapHelper : public DeviceManagerDelegate, public std::enable_shared_from_this<UniversalMapHelper> {
 public:
  // The service's record of a unit id; null when it has none.
  using DeviceLookup = std::function<std::shared_ptr<XMLDevice>(quint32 unitID)>;
  using MapsBlock = std::function<void(const std::optional<GetUpdatesResponse>& response)>;

  // Bytes an update adds on each storage.
  struct MapUpdateSize {
    qint64 internal = 0;
    qint64 sd = 0;
    bool operator==(const MapUpdateSize&) const = default;
  };

  // The service's helper (made once, on first use); the service hands it its device records.
  static std::shared_ptr<UniversalMapHelper> sharedInstance();
  // A helper of its own (tests): `agents` null is the device I/O facade.
  explicit UniversalMapHelper(DeviceAgentSource agents = {}, DeviceLookup devices = {});

  void setDeviceLookup(DeviceLookup devices);

  // Asks for the device's universal maps grouped and hands the answer (or nothing when the
  // query failed) to the user-interface program.
  void requestWithDevice(const std::shared_ptr<const XMLDevice>& device, const std::weak_ptr<ClientProxy>& client);
  // The device's universal maps (grouping mode 2 when `grouping`, else 1), their installation
  // locations marked; `block` runs once on the main thread, with nothing when the query failed.
  void getUniversalMapsForDevice(const std::shared_ptr<const XMLDevice>& device, bool grouping, MapsBlock block);
  // Marks where each installed map (state 1) of the answer lives on the device.
  void markInstallationLocations(GetUpdatesResponse& response, const XMLDevice& device) const;

  MapUpdateSize getMapUpdateSize(const UniversalMap& map, const XMLDevice& device) const;
  // Free bytes of a storage of the device (internal storage less its reserve); 0 for any other
  // location or a device the service does not know.
  quint64 getFreeSpaceByInstallationLocation(qint32 location, const ClientDevice& device) const;
  // Whether the group's software and universal maps fit both storages.
  bool enoughSpaceCheck(const UpdateGroup& group, const ClientDevice& device) const;

  bool canStartUniversalMapUpdate(const XMLDevice& device) const;
  void blockDevice(const XMLDevice& device);

  // DeviceManagerDelegate: a disconnected device is no longer blocked.
  void deviceDisconnected(const std::shared_ptr<DeviceRecord>& device) override;

  // Where a file of a map lives or goes: the card under its external name when the map lives on
  // the card and the name is given, else internal storage under its file name.
  static std::pair<quint64, QString> countingLocation(const Content& file, qint32 installationLocation);

 private:
  // Without an agent nothing is on the device.
  static MapUpdateSize mapUpdateSize(const UniversalMap& map, DeviceAgent* agent);
  std::shared_ptr<XMLDevice> deviceOf(quint32 unitID) const;
  DeviceAgentPtr agentOf(const XMLDevice& device) const;
  quint64 freeSpace(qint32 location, const std::shared_ptr<XMLDevice>& device) const;

  const DeviceAgentSource mAgents;
  mutable std::mutex mMutex;
  DeviceLookup mDevices;
  QSet<quint32> mBlocked;  // units
};
