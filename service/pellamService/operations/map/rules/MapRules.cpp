#include "service/pellamService/operations/map/rules/MapRules.h"

#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/map/MapJson.h"
#include "service/pellamService/updates/map/MapRemovals.h"

// --- install instructions

InstallInstructions::InstallInstructions(XMLDevicePtr device, QString mapInstallPath, quint64 mapLocation,
                                         QList<AdditionalContentExPtr> internalContent,
                                         QStringList internalFilesToRemove, QList<AdditionalContentExPtr> sdContent,
                                         QStringList sdFilesToRemove)
    : mDevice(std::move(device)),
      mInternalContent(std::move(internalContent)),
      mInternalFilesToRemove(std::move(internalFilesToRemove)),
      mSdContent(std::move(sdContent)),
      mSdFilesToRemove(std::move(sdFilesToRemove)),
      mMapVolume(mapLocation),
      mMapPath(std::move(mapInstallPath)) {}

namespace {

AdditionalContentExPtr plannedWithKey(const QList<AdditionalContentExPtr>& planned, const QString& key) {
  for (const AdditionalContentExPtr& addition : planned) {
    if (addition && addition->contentKey() == key) return addition;
  }
  return nullptr;
}

}  // namespace

QList<InstallableItem> InstallInstructions::getAdditionInstallables(
    const QList<AdditionalContentExPtr>& downloaded) const {
  QList<InstallableItem> items;
  for (const AdditionalContentExPtr& addition : downloaded) {
    if (!addition) continue;
    const QString& name = addition->deliverableFileName();
    quint64 storage = kStorageLocationInternal;
    AdditionalContentExPtr planned = plannedWithKey(mInternalContent, addition->contentKey());
    if (!planned) {
      planned = plannedWithKey(mSdContent, addition->contentKey());
      storage = kStorageLocationSD;
    }
    if (!planned) {
      DLOG_INFO("Could not find addition for download file at path {}. Ignoring...", name);
      continue;
    }
    const auto entry = mDevice->nameToDataTypes().value(planned->contentType()).firstInput();
    if (!entry) {
      DLOG_WARN("Could not find device data type {} for download file at path {}. Ignoring...", planned->contentType(),
                name);
      continue;
    }
    const QString fileName = planned->partNumber() == DeviceFileLookups::pavlin500TopoMapPartNumber()
                                 ? kPromFileName
                                 : planned->buildFileName(*mDevice);
    if (fileName.isEmpty()) {
      DLOG_INFO("Could not determine destination file name for download at file path {}. Ignoring...", name);
      continue;
    }
    const QString folder = storage == kStorageLocationSD ? entry->sdFilePath() : entry->filePath();
    const QString destination = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + fileName;
    // A downloaded addition lies in the download folder under its file name; a built one (no
    // download address) names its image's path below that folder.
    const QString source = addition->deliverablePathOnHost().isEmpty()
                               ? addition->deliverableFileName()
                               : mapjson::lastPathComponent(addition->deliverablePathOnHost());
    if (destination.isEmpty() || source.isEmpty()) {
      DLOG_INFO("Could not determine destination file path for download file at path {}. Ignoring...", name);
      continue;
    }
    items.append(InstallableItem(planned->partNumber(), source, destination, storage, planned->deliverableMd5()));
  }
  return items;
}

// --- evaluations

CapacityRuleEvaluation::CapacityRuleEvaluation(qint32 result, bool stopProcessing,
                                               std::optional<InstallInstructions> instructions,
                                               std::optional<QList<Prerequisite>> prerequisites)
    : mRuleResult(result),
      mStopProcessing(stopProcessing),
      mInstructions(std::move(instructions)),
      mPrerequisites(std::move(prerequisites)) {}

CapacityRuleEvaluation CapacityRuleEvaluation::createSuccess(const InstallInstructions& instructions) {
  return CapacityRuleEvaluation(kSuccess, true, instructions, std::nullopt);
}

CapacityRuleEvaluation CapacityRuleEvaluation::createFailure() {
  return CapacityRuleEvaluation(kNotApplied, true, std::nullopt, std::nullopt);
}

CapacityRuleEvaluation CapacityRuleEvaluation::createUnapplied() {
  return CapacityRuleEvaluation(kNotApplied, false, std::nullopt, std::nullopt);
}

CapacityRuleEvaluation CapacityRuleEvaluation::createWithPrereq(const Prerequisite& prerequisite, bool stopProcessing) {
  return CapacityRuleEvaluation(kPrerequisitesNeeded, stopProcessing, std::nullopt, QList<Prerequisite>{prerequisite});
}

CapacityRuleEvaluation CapacityRuleEvaluation::createWithPrereqs(
    const std::optional<QList<Prerequisite>>& prerequisites, bool stopProcessing) {
  return CapacityRuleEvaluation(kPrerequisitesNeeded, stopProcessing, std::nullopt, prerequisites);
}

// --- the rule chains

EvaluateMapRequest applyTransformRules(const TransformRules& rules, const EvaluateMapRequest& request,
                                       const XMLDevicePtr& device, const DeviceAgentSource& deviceIO) {
  EvaluateMapRequest current = request;
  for (const auto& rule : rules) current = rule->evaluate(current, device, deviceIO);
  return current;
}

CapacityDecision evaluateCapacityRules(const CapacityRules& rules, const EvaluateMapRequest& request,
                                       const XMLDevicePtr& device, const Projection& projection) {
  CapacityDecision decision;
  for (const auto& rule : rules) {
    const auto evaluation = rule->evaluate(request, device, projection);
    if (!evaluation) continue;
    decision.evaluations.append(*evaluation);
    if (evaluation->stopProcessing()) break;
  }
  for (const CapacityRuleEvaluation& evaluation : std::as_const(decision.evaluations)) {
    if (evaluation.ruleResult() == CapacityRuleEvaluation::kSuccess && evaluation.instructions() &&
        !decision.instructions) {
      decision.instructions = evaluation.instructions();
    } else if (evaluation.ruleResult() == CapacityRuleEvaluation::kPrerequisitesNeeded && evaluation.prerequisites()) {
      decision.prerequisites += *evaluation.prerequisites();
    }
  }
  return decision;
}
