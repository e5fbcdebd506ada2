#include "service/pellamService/operations/map/rules/transform/TransformRules.h"

#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"
#include "service/pellamService/updates/map/Pavlin500TopoMap.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString k3DMapsDataType = QStringLiteral("PreProgrammed3DMaps");

void note(const char* message) { DLOG_INFO("{}", message); }

// The request with another update.
EvaluateMapRequest withUpdate(const EvaluateMapRequest& request, const MapUpdateEx& update) {
  MutableEvaluateMapRequest changed = request.mutableCopy();
  changed.setUpdateEx(update);
  return changed.copy();
}

// A changeable copy of a content of either class.
std::shared_ptr<MapContent> changeable(const MapContentPtr& content) {
  if (const auto ex = std::dynamic_pointer_cast<MapContentEx>(content)) return ex->mutableCopy();
  return std::make_shared<MapContent>(*content);
}

QList<MapContentPtr> transformed(const QList<MapContentPtr>& contents,
                                 const std::function<MapContentPtr(const MapContentPtr&)>& transform) {
  QList<MapContentPtr> out;
  for (const MapContentPtr& content : contents) out.append(content ? transform(content) : content);
  return out;
}

QString devicePath(const QString& folder, const QString& name) {
  return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

}  // namespace

// --- the topographic map of a hybrid-map navigator

MapContentPtr Pavlin500Rule::transform(const MapContentPtr& content) {
  const auto copy = changeable(content);
  copy->setAdditionalContent(content->additionalContent() + QList<AdditionalContentPtr>{Pavlin500TopoMap::content()});
  copy->setSmallerRegions(transformed(content->smallerRegions(), &Pavlin500Rule::transform));
  return copy;
}

EvaluateMapRequest Pavlin500Rule::evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                           const DeviceAgentSource&) const {
  if (!device->partToUpdateFiles().contains(kPavlin500HybridMapPartNum)) {
    note("Pavlin 500 rule does not apply. Device does not contain a Pavlin 500 hybrid map.");
    return request;
  }
  note("Pavlin 500 rule applies! Adding topo map update files.");
  MutableMapUpdateEx update = request.updateEx().mutableCopy();
  update.setPartNumbersToRemove(update.partNumbersToRemove() +
                                QStringList{DeviceFileLookups::pavlin500TopoMapPartNumber()});
  update.setContents(transformed(update.contents(), &Pavlin500Rule::transform));
  return withUpdate(request, update);
}

// --- the root region

MapContentExPtr ParentRegionRule::getRootContent(const MapContentExPtr& content,
                                                 const QList<MapContentExPtr>& allContent) {
  QSet<const MapContentEx*> seen;
  MapContentExPtr current = content;
  while (current) {
    if (current->parentPartNumber().isEmpty()) return current;
    if (seen.contains(current.get())) return nullptr;  // the parents turn in a circle
    seen.insert(current.get());
    MapContentExPtr parent;
    for (const MapContentExPtr& candidate : allContent) {
      if (candidate && candidate->partNumber() == current->parentPartNumber()) parent = candidate;  // the last one
    }
    current = parent;
  }
  return nullptr;
}

EvaluateMapRequest ParentRegionRule::evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                              const DeviceAgentSource& deviceIO) const {
  if (!request.partNumber().isEmpty()) {
    note("ParentRegion rule does not apply. A specific part number was requested by the client.");
    return request;
  }
  const auto capabilities = device->capabilities();
  if (capabilities && capabilities->supportsWorldWideCoverage()) {
    note("ParentRegion rule does not apply. The device supports worldwide map coverage.");
    return request;
  }
  const MapUpdateEx& update = request.updateEx();
  if (update.contents().isEmpty()) {
    note("Parent region does not apply. No maps found in request.");
    return request;
  }
  const MapContentExPtr recommended = update.recommendedContentEx();
  if (!recommended || recommended->parentPartNumber().isEmpty()) {
    note("ParentRegion rule does not apply. MapContent is not a sub-region.");
    return request;
  }
  const DeviceAgentPtr agent = deviceAgentFor(deviceIO, *device);
  if (!agent->directoryExistsSD(QString())) {
    note("ParentRegion rule does not apply. SD card is not present.");
    return request;
  }
  if (agent->fileExistsSD(kSdMapInstallFlagFile)) {
    note("ParentRegion rule does not apply. A map has previously been installed to the SD card.");
    return request;
  }
  const MapContentExPtr root = getRootContent(recommended, update.contentsEx());
  if (!root) {
    note("Error determining root map. Ignoring ParentRegion rule.");
    return request;
  }
  DLOG_INFO("ParentRegion rule applies! Changing recommended region to {}.", root->displayName());
  MutableMapUpdateEx changed = update.mutableCopy();
  changed.setContents(transformed(update.contents(), [](const MapContentPtr& content) -> MapContentPtr {
    const auto copy = changeable(content);
    const auto ex = std::dynamic_pointer_cast<MapContentEx>(content);
    copy->setIsRecommended(!ex || ex->parentPartNumber().isEmpty());
    return copy;
  }));
  return withUpdate(request, changed);
}

// --- additions the device holds already

QList<AdditionalContentExPtr> IrrelevantAdditionsRule::irrelevantAdditions(const MapContentEx& content,
                                                                           const XMLDevice& device,
                                                                           const DeviceAgentSource& deviceIO) {
  const DeviceAgentPtr agent = deviceAgentFor(deviceIO, device);
  const bool sdPresent = agent->directoryExistsSD(QString());
  const UpdateFilesByPart byPart = device.partToUpdateFiles();
  const DataTypesByName types = device.nameToDataTypes();
  QList<AdditionalContentExPtr> irrelevant;
  for (const AdditionalContentExPtr& addition : content.additionalContentEx()) {
    if (!addition->isReinstallOnly()) continue;
    const auto files = byPart.constFind(addition->partNumber());
    if (files != byPart.constEnd()) {
      for (const UpdateFile& file : *files) {
        if (file.versionMajor() != 0 || file.versionMinor() != 0) {
          irrelevant.append(addition);
          break;
        }
      }
      continue;
    }
    const QString name = addition->buildFileName(device);
    if (name.isEmpty()) continue;
    const QList<DeviceDataType> locations = types.value(addition->contentType()).files();
    for (const DeviceDataType& location : locations) {
      const bool internal = agent->fileExistsInternal(devicePath(location.filePath(), name));
      const bool onCard = !internal && sdPresent && location.supportsDTLXExtension() &&
                          agent->fileExistsSD(devicePath(location.sdFilePath(), name));
      if (internal || onCard) {
        irrelevant.append(addition);
        break;
      }
    }
  }
  return irrelevant;
}

EvaluateMapRequest IrrelevantAdditionsRule::evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                                     const DeviceAgentSource& deviceIO) const {
  const MapUpdateEx& update = request.updateEx();
  if (update.isReinstall()) {
    note("IrrelevantAdditions rule does not apply to reinstalls.");
    return request;
  }
  const MapContentPtr recommended = update.recommendedContent();
  if (request.partNumber().isEmpty() || !recommended || request.partNumber() != recommended->partNumber()) {
    note(
        "IrrelevantAdditions rule does not apply. IrrelevantAdditions rule only applies to installs of the "
        "recommended map.");
    return request;
  }
  QList<AdditionalContentExPtr> gathered;
  MutableMapUpdateEx changed = update.mutableCopy();
  changed.setContents(transformed(update.contents(), [&](const MapContentPtr& content) -> MapContentPtr {
    const auto ex = std::dynamic_pointer_cast<MapContentEx>(content);
    if (!ex) return content;
    const QList<AdditionalContentExPtr> irrelevant = irrelevantAdditions(*ex, *device, deviceIO);
    gathered += irrelevant;
    QList<AdditionalContentPtr> kept;
    for (const AdditionalContentPtr& addition : content->additionalContent()) {
      if (!irrelevant.contains(std::dynamic_pointer_cast<AdditionalContentEx>(addition))) kept.append(addition);
    }
    const auto copy = ex->mutableCopy();
    copy->setAdditionalContent(kept);
    return copy;
  }));
  QStringList partNumbers = update.partNumbersToRemove();
  QStringList files = update.filesToRemove();
  for (const AdditionalContentExPtr& addition : std::as_const(gathered)) {
    partNumbers.removeAll(addition->partNumber());
    files.removeAll(addition->buildFileName(*device));
  }
  changed.setPartNumbersToRemove(partNumbers);
  changed.setFilesToRemove(files);
  return withUpdate(request, changed);
}

// --- the number of the 3D map

QString QMap3DRule::findAppendedCharacter(const QString& name) {
  static const QRegularExpression digits(QStringLiteral("[0-9]+"));
  const QRegularExpressionMatch match = digits.match(name);
  return match.hasMatch() ? match.captured() : QString();
}

MapContentPtr QMap3DRule::transform(const MapContentPtr& content, const QString& renamedString) {
  const auto copy = changeable(content);
  AdditionalContentExPtr threeD;
  for (const AdditionalContentPtr& addition : content->additionalContent()) {
    if (addition && addition->contentType() == k3DMapsDataType) {
      threeD = std::dynamic_pointer_cast<AdditionalContentEx>(addition);
      if (threeD) break;
    }
  }
  if (threeD) {
    QList<AdditionalContentPtr> additions;
    for (const AdditionalContentPtr& addition : content->additionalContent()) {
      const auto ex = std::dynamic_pointer_cast<AdditionalContentEx>(addition);
      if (!ex || ex->partNumber() != threeD->partNumber()) additions.append(addition);
    }
    const auto renamed = threeD->mutableCopy();
    renamed->setDeliverableFileName(renamedString);
    additions.append(renamed);
    copy->setAdditionalContent(additions);
  }
  copy->setSmallerRegions(transformed(content->smallerRegions(), [&renamedString](const MapContentPtr& region) {
    return transform(region, renamedString);
  }));
  return copy;
}

EvaluateMapRequest QMap3DRule::evaluate(const EvaluateMapRequest& request, const XMLDevicePtr& device,
                                        const DeviceAgentSource&) const {
  if (!device->nameToDataTypes().contains(k3DMapsDataType)) {
    note("QMap3D rule does not apply. Device does not support 3D maps.");
    return request;
  }
  if (device->promFiles().size() == 1) {
    note("QMap3D rule does not apply. Device only has one map.");
    return request;
  }
  const MapUpdateEx& update = request.updateEx();
  const MapContentExPtr recommended = update.recommendedContentEx();
  QString partToReplace = recommended ? recommended->partNumberToReplace() : QString();
  for (const MapContentExPtr& content : update.contentsEx()) {
    if (content->partNumber() == update.partNumber()) {
      partToReplace = content->partNumberToReplace();
      break;
    }
  }
  static const QRegularExpression promName(QStringLiteral("^qmapprom[0-9]?.img$"));
  const QList<UpdateFile> files = device->partToUpdateFiles().value(partToReplace);
  if (files.isEmpty() || !promName.match(files.first().fileName()).hasMatch()) {
    note("QMap3D rule does not apply. Map to replace is not named qmapprom[0-9].img.");
    return request;
  }
  const QString digits = findAppendedCharacter(files.first().fileName());
  if (digits.isEmpty()) {
    note("QMap3D rule does not apply. Renaming is not needed.");
    return request;
  }
  const QString name = QStringLiteral("qmap3d%1.img").arg(digits);
  DLOG_INFO("QMap3D rule applies! Renaming qmap3d.img to {}.", name);
  MutableMapUpdateEx changed = update.mutableCopy();
  changed.setContents(
      transformed(update.contents(), [&name](const MapContentPtr& content) { return transform(content, name); }));
  return withUpdate(request, changed);
}
