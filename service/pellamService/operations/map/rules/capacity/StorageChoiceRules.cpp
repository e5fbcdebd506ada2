#include "service/pellamService/operations/map/rules/capacity/StorageChoiceRules.h"

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/map/rules/capacity/CapacityRuleSupport.h"
#include "service/pellamService/updates/map/MapRemovals.h"

#include <algorithm>

using namespace capacity;

namespace {

bool supportsWorldWideCoverage(const XMLDevice& device) {
  const auto capabilities = device.capabilities();
  return capabilities && capabilities->supportsWorldWideCoverage();
}

bool supportsAutoOemUpdates(const XMLDevice& device) {
  const auto capabilities = device.capabilities();
  return capabilities && capabilities->supportsAutoOemUpdates();
}

// The raw largest card of the device's card slot, as its description states it.
quint64 statedMaxCardSize(const XMLDevice& device) {
  return quint64(std::max<qint64>(device.sdCardInfo().value_or(ExternalStorageLocation()).maxSize(), 0));
}

// Needed bytes fit the card when the files it may remove are larger, or what is left fits its free
// space.
bool fitsCard(quint64 needed, const Projection& projection) {
  const quint64 removable = projection.sizeOfRemovableSdFiles();
  return removable > needed || needed - removable <= projection.sdFree();
}

Prerequisite invalidCard(const Projection& projection) {
  return Prerequisite::createInvalidSd(projection.maxSdCapacity(), projection.minSdCapacity(),
                                       projection.sizeOfMapImage(), regionOf(projection));
}

quint64 sizeOf(const QList<AdditionalContentExPtr>& additions) {
  quint64 total = 0;
  for (const AdditionalContentExPtr& addition : additions) total += addition->fileSize();
  return total;
}

// The checks of a card both card rules make, in order: present, not too small, not too large,
// room enough, allowed. `messages` are the rule's texts for the five outcomes.
struct CardMessages {
  const char* insert;
  const char* larger;
  const char* smaller;
  const char* moreSpace;
  const char* allow;
};
std::optional<CapacityRuleEvaluation> checkCard(const XMLDevice& device, const EvaluateMapRequest& request,
                                                const Projection& projection, quint64 needed,
                                                const CardMessages& messages) {
  if (!projection.isSdPresent()) {
    note(messages.insert);
    return CapacityRuleEvaluation::createWithPrereq(
        Prerequisite::createInsertSd(projection.minSdCapacity(), projection.maxSdCapacity(),
                                     projection.sizeOfMapImage(), regionOf(projection)),
        false);
  }
  if (projection.totalSdSize() < projection.minSdCapacity()) {
    note(messages.larger);
    return CapacityRuleEvaluation::createWithPrereq(invalidCard(projection), false);
  }
  if (projection.totalSdSize() > statedMaxCardSize(device)) {
    note(messages.smaller);
    return CapacityRuleEvaluation::createWithPrereq(invalidCard(projection), false);
  }
  if (!fitsCard(needed, projection)) {
    note(messages.moreSpace);
    return CapacityRuleEvaluation::createWithPrereq(invalidCard(projection), false);
  }
  if (!projection.hasInstalledToSdPreviously() && !request.allowSDInstall()) {
    note(messages.allow);
    return CapacityRuleEvaluation::createWithPrereq(
        Prerequisite::createConfirmSd(regionOf(projection), projection.minSdCapacity(), projection.maxSdCapacity(),
                                      projection.sizeOfMapImage()),
        false);
  }
  return std::nullopt;
}

}  // namespace

// --- internal install

std::optional<CapacityRuleEvaluation> InternalInstallRule::evaluate(const EvaluateMapRequest& request,
                                                                    const XMLDevicePtr& device,
                                                                    const Projection& projection) const {
  if (!projection.internalMapDataType() || projection.internalMapFileName().isEmpty()) {
    note(
        "Internal\u00A0install\u00A0rule\u00A0does\u00A0not\u00A0apply.\u00A0Cannot\u00A0determine\u00A0where\u00A0to"
        "\u00A0install\u00A0internally.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  // The content fits only when it is strictly smaller than the room.
  if (projection.totalSizeOfMapContent() >= projection.internalFree() + projection.sizeOfRemovableInternalFiles()) {
    note(
        "Internal\u00A0install\u00A0rule\u00A0does\u00A0not\u00A0apply.\u00A0The\u00A0update\u00A0does\u00A0not"
        "\u00A0fit\u00A0internally.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  if (!request.allowInternalInstall()) {
    note("Internal\u00A0install\u00A0rule\u00A0could apply if internal installation is allowed.");
    return CapacityRuleEvaluation::createWithPrereq(confirmInternal(projection), false);
  }
  note("Internal\u00A0install\u00A0rule\u00A0applies!");
  return CapacityRuleEvaluation::createSuccess(
      allAdditionsInternal(device, projection, internalMapPath(projection), kStorageLocationInternal));
}

// --- the card and internal storage

bool SDRule::dtlxMapSupported(const XMLDevice& device) {
  const DataTypesByName types = device.nameToDataTypes();
  return std::any_of(types.cbegin(), types.cend(), [](const DataTypeContainer& container) {
    return container.isMapDataType() && container.anySupportDTLXExtension();
  });
}

bool SDRule::nMapSupported(const XMLDevice& device) {
  const QList<DeviceDataType> locations = device.nameToDataTypes().value(kNMapsDataType).files();
  return std::any_of(locations.cbegin(), locations.cend(),
                     [](const DeviceDataType& location) { return !location.fileExtension().isEmpty(); });
}

std::optional<DestinationVolumes> SDRule::calculateInstallLocations(const Projection& projection,
                                                                    const XMLDevice& device) {
  QList<AdditionalContentExPtr> additions = additionsOf(projection);
  std::stable_sort(
      additions.begin(), additions.end(),
      [](const AdditionalContentExPtr& a, const AdditionalContentExPtr& b) { return a->fileSize() < b->fileSize(); });
  const quint64 room = projection.internalFree() + projection.sizeOfRemovableInternalFiles();
  const bool nMap = nMapSupported(device);
  const DataTypesByName types = device.nameToDataTypes();
  QList<AdditionalContentExPtr> internal;
  QList<AdditionalContentExPtr> flexible;
  quint64 running = 0;
  for (const AdditionalContentExPtr& addition : std::as_const(additions)) {
    const auto container = types.constFind(addition->contentType());
    const bool mayGoToCard = container != types.constEnd() && (container->anySupportDTLXExtension() ||
                                                               (nMap && addition->contentType() == kNMapsDataType));
    if (mayGoToCard) {
      flexible.append(addition);
    } else {
      internal.append(addition);
      running += addition->fileSize();
    }
  }
  if (running > room) {
    DLOG_INFO("Not enough space to fit additional files internally");
    return std::nullopt;
  }
  DestinationVolumes volumes;
  if (running + projection.sizeOfMapImage() <= room) {
    volumes.mapDestinationVolume = kStorageLocationInternal;
    running += projection.sizeOfMapImage();
  } else if (nMap || dtlxMapSupported(device)) {
    volumes.mapDestinationVolume = kStorageLocationSD;
  } else {
    DLOG_INFO("Map must be internal but cannot fit.");
    return std::nullopt;
  }
  // Once one does not fit, the total keeps growing: every larger one goes to the card too.
  for (const AdditionalContentExPtr& addition : std::as_const(flexible)) {
    running += addition->fileSize();
    if (running <= room) internal.append(addition);
    else volumes.sdAdditions.append(addition);
  }
  volumes.internalAdditions = internal;
  return volumes;
}

QString SDRule::getSDMapPath(const XMLDevice& device, const EvaluateMapRequest& request, const Projection& projection) {
  if (const auto& type = projection.internalMapDataType(); type && type->supportsDTLXExtension())
    return devicePath(type->sdFilePath(), projection.internalMapFileName());
  const bool severalMaps = device.promFiles().size() >= 2;
  const QList<DeviceDataType> locations = device.nameToDataTypes().value(kNMapsDataType).files();
  for (const DeviceDataType& location : locations) {
    if (location.filePath().isEmpty() || location.fileExtension().isEmpty()) continue;
    QString name = kNMapsFileBase;
    if (severalMaps) {
      const QString group = request.updateEx().updateKey().groupCode();
      if (group.isEmpty()) {
        DLOG_WARN("Multiple proms exist, but update is missing product group to distinguish.");
        continue;
      }
      name = QStringLiteral("%1_%2").arg(kNMapsFileBase, group);
    }
    return location.filePath() + QLatin1Char('/') + name + QLatin1Char('.') + location.fileExtension();
  }
  return {};
}

std::optional<CapacityRuleEvaluation> SDRule::evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                       const Projection& projection) const {
  if (supportsWorldWideCoverage(*device)) {
    note("SDRule does not apply. Device supports worldwide map coverage.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  if (supportsAutoOemUpdates(*device)) {
    note("SDRule does not apply. AOEM devices cannot use this rule.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  const qint32 media = device->externalMediaType();
  if (media != kExternalMediaSD && media != kExternalMediaMicroSD) {
    note("SDRule does not apply. Device does not support external media.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  const auto volumes = calculateInstallLocations(projection, *device);
  if (!volumes) {
    note("SDRule does not apply. There is not enough internal room to fit all internal only files.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  const bool mapToCard = volumes->mapDestinationVolume == kStorageLocationSD;
  const quint64 needed = sizeOf(volumes->sdAdditions) + (mapToCard ? projection.sizeOfMapImage() : 0);
  if (auto card = checkCard(
          *device, request, projection, needed,
          {"SDRule could apply if SD card is inserted.", "SDRule could apply if a larger SD card is inserted.",
           "SDRule\u00A0rule\u00A0could\u00A0apply\u00A0if\u00A0a smaller capacity SD\u00A0card"
           "\u00A0was\u00A0inserted.",
           "SDRule could apply if an SD card with more free space is inserted.",
           "SDRule could apply if SD installation is allowed."}))
    return card;
  note("SDRule applies!");
  QString mapPath;
  if (mapToCard) {
    mapPath = getSDMapPath(*device, request, projection);
    if (mapPath.isEmpty()) {
      note("SDRule does not apply. Cannot determine where the map should be saved.");
      return CapacityRuleEvaluation::createUnapplied();
    }
  } else {
    mapPath = internalMapPath(projection);
  }
  return CapacityRuleEvaluation::createSuccess(
      InstallInstructions(device, mapPath, volumes->mapDestinationVolume, volumes->internalAdditions,
                          projection.removableInternalFiles(), volumes->sdAdditions, projection.removableSdFiles()));
}

// --- the first supplementary map

namespace {

std::optional<DeviceDataType> supplementaryLocation(const XMLDevice& device) {
  const QList<DeviceDataType> locations = device.nameToDataTypes().value(kSuppMaps1DataType).files();
  for (const DeviceDataType& location : locations) {
    if (!location.fileBase().isEmpty() && !location.fileExtension().isEmpty()) return location;
  }
  return std::nullopt;
}

}  // namespace

bool SuppMaps1Rule::isSupported(const XMLDevice& device) { return supplementaryLocation(device).has_value(); }

QString SuppMaps1Rule::getMapPath(const XMLDevice& device) {
  const auto location = supplementaryLocation(device);
  if (!location) return {};
  return devicePath(location->filePath(), location->fileBase() + QLatin1Char('.') + location->fileExtension());
}

std::optional<CapacityRuleEvaluation> SuppMaps1Rule::evaluate(const EvaluateMapRequest& request,
                                                              const XMLDevicePtr& device,
                                                              const Projection& projection) const {
  if (!isSupported(*device)) {
    note("SupplementalMaps1 does not apply. Device does not support this protocol.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  if (supportsWorldWideCoverage(*device)) {
    note("SupplementalMaps1 does not apply. Device supports worldwide map coverage.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  if (supportsAutoOemUpdates(*device)) {
    note("SupplementalMaps1 does not apply. AOEM devices cannot use this rule.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  if (sizeOf(additionsOf(projection)) > projection.internalFree() + projection.sizeOfRemovableInternalFiles()) {
    note("SupplementalMaps1 does not apply. Additions files do not fit on internal storage.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  if (auto card = checkCard(*device, request, projection, projection.sizeOfMapImage(),
                            {"SupplementalMaps1 could apply if SD card is inserted.",
                             "SupplementalMaps1 could apply if a larger SD card is inserted.",
                             "SupplementalMaps1\u00A0rule\u00A0could\u00A0apply\u00A0if\u00A0a smaller capacity SD"
                             "\u00A0card\u00A0was\u00A0inserted.",
                             "SupplementalMaps1 could apply if an SD card with more free space is inserted.",
                             "SupplementalMaps1 could apply if SD installation is allowed."}))
    return card;
  const QString mapPath = getMapPath(*device);
  if (mapPath.isEmpty()) {
    note("SupplementalMaps1 does not apply. Cannot determine where the map should be saved.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  note("SupplementalMaps1 applies!");
  return CapacityRuleEvaluation::createSuccess(allAdditionsInternal(device, projection, mapPath, kStorageLocationSD));
}
