#include "service/pellamService/operations/map/rules/capacity/RegionRules.h"

#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/map/rules/capacity/CapacityRuleSupport.h"

#include <QRegularExpression>
#include <functional>

using namespace capacity;

namespace {

// A region's map and additions, less the removable size (0 when that is larger).
quint64 netNeed(const MapContent& region, quint64 removable) {
  quint64 size = region.fileSize();
  for (const AdditionalContentPtr& addition : region.additionalContent()) {
    if (addition) size += addition->fileSize();
  }
  return size > removable ? size - removable : 0;
}

// The part numbers of the regions that fit: each content, then its smaller regions, in order
// (a smaller region that fits is listed again after its parent, as the contents list it).
QStringList fittingRegions(const MapUpdate& update, const std::function<bool(const MapContent&)>& fits) {
  QStringList parts;
  const auto take = [&](const MapContentPtr& region) {
    if (region && !region->partNumber().isEmpty() && fits(*region)) parts.append(region->partNumber());
  };
  for (const MapContentPtr& content : update.contents()) {
    take(content);
    if (content) {
      for (const MapContentPtr& smaller : content->smallerRegions()) take(smaller);
    }
  }
  return parts;
}

// The smaller-region choice among the regions that fit, as the region rules offer it: none
// without contents (logged as an error) or without a fitting region.
struct RegionChoiceTexts {
  const char* noContents;
  const char* applies;
  const char* noneFits;
};
CapacityRuleEvaluation offerFittingRegions(const EvaluateMapRequest& request,
                                           const std::function<bool(const MapContent&)>& fits, bool stopProcessing,
                                           const RegionChoiceTexts& texts) {
  if (request.updateEx().contents().isEmpty()) {
    DLOG_ERROR("{}", texts.noContents);
    return CapacityRuleEvaluation::createUnapplied();
  }
  const QStringList parts = fittingRegions(request.updateEx(), fits);
  if (parts.isEmpty()) {
    note(texts.noneFits);
    return CapacityRuleEvaluation::createUnapplied();
  }
  note(texts.applies);
  return CapacityRuleEvaluation::createWithPrereq(Prerequisite::createSmallerRegion(parts), stopProcessing);
}

}  // namespace

// --- smaller regions

bool SmallerRegionRule::regionFits(const MapContent& region, const Projection& projection) {
  return netNeed(region, projection.sizeOfRemovableInternalFiles()) < projection.internalFree();
}

std::optional<CapacityRuleEvaluation> SmallerRegionRule::evaluate(const EvaluateMapRequest& request,
                                                                  const XMLDevicePtr&,
                                                                  const Projection& projection) const {
  if (!projection.internalMapDataType()) {
    note("SmallerRegion rule does not apply. Cannot determine where to install map internally.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  return offerFittingRegions(
      request, [&](const MapContent& region) { return regionFits(region, projection); }, false,
      {"Error determining root map. Ignoring smaller region rule.", "SmallerRegion rule applies.",
       "Smaller region rule does not apply. No region will fit internally."});
}

quint64 AutoOemSmallerRegionRule::freeSpaceForProjection(const Projection&) const {
  return std::min(mLedger->internalFree(), mLedger->portableMediaFreeSpace());
}

// --- the region choice on request

std::optional<CapacityRuleEvaluation> ForceInterrogatorRule::evaluate(const EvaluateMapRequest& request,
                                                                      const XMLDevicePtr& device,
                                                                      const Projection& projection) const {
  const QVariant always =
      platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath()).value(QLatin1String(kOverrideKey));
  if (always.typeId() != QMetaType::Bool || !always.toBool()) return CapacityRuleEvaluation::createUnapplied();
  if (!request.partNumber().isEmpty() || request.allowSDInstall() || !request.locales().isEmpty()) {
    note("ForceInterrogator rule does not apply. A continuation option has been selected.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  const auto smaller = SmallerRegionRule().evaluate(request, device, projection);
  if (smaller && smaller->prerequisites() && !smaller->prerequisites()->isEmpty()) {
    note("ForceInterrogator rule applies.");
    return CapacityRuleEvaluation::createWithPrereqs(smaller->prerequisites(), true);
  }
  note("ForceInterrogator rule does not apply. No prerequisites apply.");
  return CapacityRuleEvaluation::createUnapplied();
}

// --- the older navigators

bool Under2GBRule::regionFits(const MapContent& region, const Projection& projection) {
  return SmallerRegionRule::regionFits(region, projection) && region.fileSize() <= kMaxPromSizeForOlderDevices;
}

bool Under2GBRule::isUnder2GbPromUnit(const QString& model) {
  // The navigators whose preprogrammed maps stay below 2 GiB: two families (one also written
  // with its accent), by model number or number range, the bare family name and one series. A
  // longer model number does not match.
  static const QList<QRegularExpression> patterns = [] {
    QList<QRegularExpression> out;
    for (const char* pattern :
         {"Pavlin®? 5[0-9]{2}(?:$|[^0-9])", "Pavlin®? 2[0-9]{2}(?:$|[^0-9])", "N[uü]vora 1[0-9]{2}(?:$|[^0-9])",
          "N[uü]vora 3[0-9]{2}(?:$|[^0-9])", "Pavlin 1490T(?:$|[^0-9])", "^N[uü]vora$", "Pavlin [0-9] Essential"}) {
      out.append(QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption));
    }
    return out;
  }();
  for (const QRegularExpression& pattern : patterns) {
    if (pattern.match(model).hasMatch()) return true;
  }
  return false;
}

std::optional<CapacityRuleEvaluation> Under2GBRule::evaluate(const EvaluateMapRequest& request,
                                                             const XMLDevicePtr& device,
                                                             const Projection& projection) const {
  const bool large = projection.mapContent() && projection.mapContent()->fileSize() > kMaxPromSizeForOlderDevices;
  if (!isUnder2GbPromUnit(device->model()) || !large) {
    note("Under2GBRule rule does not apply. No region will fit internally.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  return offerFittingRegions(request, [&](const MapContent& region) { return regionFits(region, projection); }, true,
                             {"Error determining root map. Ignoring Under2GBRule rule.",
                              "Under2GBRule rule applies! Smaller regions fit internally.",
                              "Under2GBRule rule does not apply. No region will fit internally."});
}

// --- automotive head units

bool AutoOemRule::regionFits(const MapContent& region, quint64 freeSpace, quint64 sizeOfRemovableFiles) {
  return netNeed(region, sizeOfRemovableFiles) <= freeSpace;
}

std::optional<CapacityRuleEvaluation> AutoOemRule::evaluate(const EvaluateMapRequest& request,
                                                            const XMLDevicePtr& device,
                                                            const Projection& projection) const {
  const auto capabilities = device->capabilities();
  if (!capabilities || !capabilities->supportsAutoOemUpdates()) {
    note("AutomotiveOEM rule does not apply. Device is not an AutomotiveOEM device.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  const qint32 location = device->mapStorageLocation();
  if (location != kMapStorageInternal && location != kMapStorageRemovableMedia) {
    DLOG_ERROR("Invalid MapStorageLocation.  Ignoring Kenwood rule and stopping.");
    return CapacityRuleEvaluation::createFailure();
  }
  // The free space of the mounted medium; for a unit that keeps its map inside, the medium is the
  // card that carries the update to the car and the map's room is the unit's internal volume.
  quint64 freeSpace = projection.internalFree();
  if (location == kMapStorageInternal) {
    const QList<AOEMVolume> volumes = device->volumesForAOEM();
    if (volumes.isEmpty()) {
      DLOG_ERROR("Error determining OEM Volume (no volumes).  Ignoring AutomotiveOEM rule and stopping.");
      return CapacityRuleEvaluation::createFailure();
    }
    const auto internal = std::find_if(volumes.cbegin(), volumes.cend(), [](const AOEMVolume& volume) {
      return volume.volumeType() == AOEMVolume::kTypeInternal && volume.permissions() == 1;
    });
    if (internal == volumes.cend()) {
      DLOG_ERROR("Error determining Internal OEM Volume.  Ignoring AutomotiveOEM rule and stopping.");
      return CapacityRuleEvaluation::createFailure();
    }
    if (!request.allowInternalInstall()) {
      note("Kenwood\u00A0rule\u00A0could apply if internal installation is allowed.");
      return CapacityRuleEvaluation::createWithPrereq(confirmInternal(projection), false);
    }
    freeSpace = quint64(std::max<qint64>(internal->freeSpace(), 0));
  }
  const quint64 removable = location == kMapStorageInternal ? request.updateEx().totalFilesToRemoveSize()
                                                            : projection.sizeOfRemovableInternalFiles();
  QList<MapContentPtr> fitting;
  for (const MapContentPtr& region : request.updateEx().contents()) {
    if (region && regionFits(*region, freeSpace, removable)) fitting.append(region);
  }
  const quint64 needed = internalSpaceNeeded(projection);
  const auto transportCardTooSmall = [&](const QString& region) {
    note("AutomotiveOEM rule applies, Map will NOT fit on the transport SD card");
    return CapacityRuleEvaluation::createWithPrereq(
        Prerequisite::createInvalidSd(projection.maxSdCapacity(), projection.minSdCapacity(), needed, region), true);
  };
  if (fitting.isEmpty()) {
    if (location == kMapStorageRemovableMedia) return transportCardTooSmall(regionOf(projection));
    DLOG_ERROR("AutomotiveOEM rule does not apply.  No map region will fit on device.");
    return CapacityRuleEvaluation::createFailure();
  }
  if (!projection.mapContent() || !regionFits(*projection.mapContent(), freeSpace, removable)) {
    QStringList parts;
    for (const MapContentPtr& region : std::as_const(fitting)) parts.append(region->partNumber());
    note("AutomotiveOEM rule applies, Smaller Region required.");
    return CapacityRuleEvaluation::createWithPrereq(Prerequisite::createSmallerRegion(parts), true);
  }
  if (location == kMapStorageInternal && needed > projection.internalFree())
    return transportCardTooSmall(fitting.first()->partNumber());
  note("AutomotiveOEM rule applies, Map will fit on the transport SD card");
  return CapacityRuleEvaluation::createSuccess(
      allAdditionsInternal(device, projection, internalMapPath(projection), kStorageLocationInternal));
}

// --- one car maker's head units

std::optional<CapacityRuleEvaluation> DuzoraAoemRule::evaluate(const EvaluateMapRequest& request,
                                                               const XMLDevicePtr& device,
                                                               const Projection& projection) const {
  const auto result = AutoOemRule::evaluate(request, device, projection);
  const auto capabilities = device->capabilities();
  if (!result || result->ruleResult() != CapacityRuleEvaluation::kSuccess || !result->instructions() || !capabilities ||
      capabilities->marketSegment() != kMarketSegmentDuzora)
    return result;
  DLOG_INFO("DuzoraRule rule applies. Adding qcd files to the list of files to remove.");
  const InstallInstructions& first = *result->instructions();
  QStringList internalFilesToRemove = first.internalFilesToRemove();
  for (const QList<UpdateFile>& files : device->partToUpdateFiles()) {
    for (const UpdateFile& file : files) {
      const QString path = file.fullPath();
      const QString name = path.section(QLatin1Char('/'), -1);
      const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
      if (dot > 0 && name.mid(dot + 1).compare(QLatin1String("qcd"), Qt::CaseInsensitive) == 0)
        internalFilesToRemove.append(path);
    }
  }
  return CapacityRuleEvaluation::createSuccess(InstallInstructions(first.device(), first.mapPath(), first.mapVolume(),
                                                                   first.internalContent(), internalFilesToRemove,
                                                                   first.sdContent(), first.sdFilesToRemove()));
}
