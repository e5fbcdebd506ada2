#include "service/pellamService/operations/map/rules/capacity/LanguagePackRule.h"

#include "core/util/LocaleHelper.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/map/rules/capacity/CapacityRuleSupport.h"

#include <QSet>

using namespace capacity;

namespace {

// The groups in the order their locales were first met.
class GroupTable {
 public:
  LanguagePackGroup& groupFor(const QString& localeCode) {
    const LanguagePackUpdateKey key(localeCode);
    for (LanguagePackGroup& group : mGroups) {
      if (group.languagePack.updateKey() == key) return group;
    }
    mGroups.append(LanguagePackGroup{MutableLanguagePackUpdate(localeCode), {}, {}});
    return mGroups.last();
  }
  QList<LanguagePackGroup>& groups() { return mGroups; }

 private:
  QList<LanguagePackGroup> mGroups;
};

// A signed difference taken as 0 below 0.
quint64 atLeastZero(qint64 value) { return value < 0 ? 0 : quint64(value); }

}  // namespace

std::optional<CapacityRuleEvaluation> LanguagePackRule::evaluate(const EvaluateMapRequest& request,
                                                                 const XMLDevicePtr& device,
                                                                 const Projection& projection) const {
  if (!projection.internalMapDataType() || projection.internalMapFileName().isEmpty()) {
    note(
        "Language\u00A0pack\u00A0rule\u00A0does\u00A0not\u00A0apply."
        "\u00A0\u00A0Cannot\u00A0determine\u00A0where\u00A0to"
        "\u00A0install\u00A0internally.");
    return CapacityRuleEvaluation::createUnapplied();
  }
  const auto capabilities = device->capabilities();
  if (capabilities && capabilities->supportsWorldWideCoverage()) {
    note("The LanguagePackRule does not apply. The device supports worldwide map coverage.");
    return CapacityRuleEvaluation::createUnapplied();
  }

  GroupTable table;
  const auto update = std::make_shared<const MapUpdateEx>(request.updateEx());
  quint64 additionsTotal = 0;
  for (const AdditionalContentExPtr& addition : additionsOf(projection)) {
    if (addition->locale().isEmpty()) continue;
    const auto code = LocaleHelper::normalizeLocale(addition->locale());
    if (!code) continue;
    LanguagePackGroup& group = table.groupFor(*code);
    group.languagePack.addMapUpdateAdditionalContent(*addition, update);
    group.additions.append(addition);
    additionsTotal += addition->fileSize();
    DLOG_INFO("Adding\u00A0addition\u00A0file\u00A0to\u00A0locale:\u00A0{}\u00A0size:\u00A0{}", *code,
              addition->fileSize());
  }
  quint64 softwareTotal = 0;
  for (const FirmwareUpdate& software : projection.existingFirmwareUpdates()) {
    if (software.locale().isEmpty()) continue;
    const auto code = LocaleHelper::normalizeLocale(software.locale());
    if (!code) continue;
    LanguagePackGroup& group = table.groupFor(*code);
    group.languagePack.addFirmwareUpdate(software);
    group.firmwares.append(software);
    softwareTotal += software.size();
    DLOG_INFO("Adding\u00A0software\u00A0file\u00A0to\u00A0locale:\u00A0{}\u00A0size:\u00A0{}", *code, software.size());
  }

  QSet<QString> keep(request.locales().cbegin(), request.locales().cend());
  if (keep.isEmpty()) {
    if (!projection.primaryLocale().isEmpty()) {
      keep = projection.secondaryLocales();
      keep.insert(projection.primaryLocale());
    } else {
      for (LanguagePackGroup& group : table.groups()) keep.insert(group.languagePack.localeCode());
    }
  }

  QStringList packs;
  quint64 largestPack = 0;
  QList<AdditionalContentExPtr> unneededAdditions;
  QStringList softwareToRemove;
  quint64 additionsToIgnore = 0;
  quint64 softwareToRemoveSize = 0;
  for (LanguagePackGroup& group : table.groups()) {
    const QString& code = group.languagePack.localeCode();
    packs.append(code);
    largestPack = std::max(largestPack, group.languagePack.languagePackSize());
    if (keep.contains(code)) continue;
    for (const AdditionalContentExPtr& addition : std::as_const(group.additions)) {
      unneededAdditions.append(addition);
      additionsToIgnore += addition->fileSize();
    }
    DLOG_INFO("Adding\u00A0additions\u00A0for\u00A0locale\u00A0{}\u00A0to\u00A0unnecessary\u00A0list.", code);
    for (const FirmwareUpdate& software : std::as_const(group.firmwares)) {
      softwareToRemove.append(software.relativePath());
      softwareToRemoveSize += software.size();
    }
    DLOG_INFO("Adding\u00A0software\u00A0for\u00A0locale\u00A0{}\u00A0to\u00A0unnecessary\u00A0list.", code);
  }
  DLOG_INFO("Total\u00A0size\u00A0of\u00A0software\u00A0to\u00A0remove:\u00A0{}", softwareToRemoveSize);
  DLOG_INFO("Total\u00A0size\u00A0of\u00A0additions\u00A0to\u00A0ignore:\u00A0{}", additionsToIgnore);

  const quint64 needed = internalSpaceNeeded(projection);
  const quint64 required = atLeastZero(qint64(needed) - qint64(additionsToIgnore + softwareToRemoveSize));
  DLOG_INFO("Required size to allow auto-deletion of unnecessary languages: {}", required);
  if (required <= projection.internalFree()) {
    if (!request.allowInternalInstall()) {
      note("LanguagePack rule could apply if internal installation is allowed.");
      return CapacityRuleEvaluation::createWithPrereq(confirmInternal(projection), false);
    }
    note("LanguagePack rule applies! Map fits by removing unnecessary language files.");
    QList<AdditionalContentExPtr> kept;
    for (const AdditionalContentExPtr& addition : additionsOf(projection)) {
      if (!unneededAdditions.contains(addition)) kept.append(addition);
    }
    return CapacityRuleEvaluation::createSuccess(
        InstallInstructions(device, internalMapPath(projection), kStorageLocationInternal, kept,
                            projection.removableInternalFiles() + softwareToRemove, {}, projection.removableSdFiles()));
  }

  const quint64 allLanguageFiles = additionsTotal + softwareTotal;
  DLOG_INFO("Total\u00A0size\u00A0of\u00A0all\u00A0language\u00A0pack\u00A0files:\u00A0{}", allLanguageFiles);
  DLOG_INFO("Size\u00A0of\u00A0largest\u00A0language\u00A0pack:\u00A0{}", largestPack);
  const quint64 minimal = atLeastZero(qint64(needed) - qint64(allLanguageFiles - largestPack));
  if (minimal <= projection.internalFree()) {
    if (!request.allowInternalInstall()) {
      note("LanguagePack rule could apply if internal installation is allowed.");
      return CapacityRuleEvaluation::createWithPrereq(confirmInternal(projection), false);
    }
    note("LanguagePack rule could apply if all language files except one are removed.");
    return CapacityRuleEvaluation::createWithPrereq(Prerequisite::createRemoveFiles(packs), false);
  }
  note("LanguagePack rule does not apply. Map will not fit even if all language files except one are removed.");
  return CapacityRuleEvaluation::createUnapplied();
}
