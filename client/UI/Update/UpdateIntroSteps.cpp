#include "client/UI/Update/UpdateIntroSteps.h"

#include "client/Operations/UpdateItems.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/Capabilities.h"
#include "core/services/brindle/BrindleRecords.h"
#include "core/updates/UpdateKey.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <algorithm>

namespace update_intro {

namespace {

// Market segments of the automotive head units that warn about their card reader.
constexpr qint32 kCardReaderWarningSegments[] = {29, 32};
constexpr qint32 kRemovableMapStorage = 3;

QString format(const char* key, const QStringList& arguments) { return fillText(QString::fromLatin1(key), arguments); }

Capabilities capabilitiesOf(const ClientDevice* device) {
  return device && device->capabilities() ? *device->capabilities() : Capabilities();
}

bool isAnt(const ClientDevice* device) {
  return device && (device->mountType() == kMountTypeDodozeModeANT || device->mountType() == kMountTypeAntFS);
}

bool hasSoftware(const UpdateRequest& request) {
  return !request.importantSoftware().isEmpty() || !request.otherSoftware().isEmpty() ||
         !request.dlcUpdates().isEmpty() || !request.safetyCameraUpdates().isEmpty();
}

bool hasMaps(const UpdateRequest& request) {
  return !request.maps().isEmpty() || !request.brindleMapUpdates().isEmpty();
}

std::optional<MapUpdate> mapOf(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<MapUpdate>()) return update.value<MapUpdate>();
  return std::nullopt;
}

}  // namespace

TimeEstimate calculateTimeEstimate(const UpdateRequest& request, const ClientDevice* device, double downloadRate,
                                   bool golfSoftwareOnly) {
  const double installRate = device ? device->historicalTransferRate() : 0.0;
  const auto est = [&](quint64 size, bool build, double install) {
    return UpdateUtilities::calculateInstallTimeForSize(size, downloadRate, install, build);
  };
  const double cap = isAnt(device) ? kMaxEstimatedAntSoftwareTime : kMaxEstimatedNonAntSoftwareTime;
  TimeEstimate out;
  double software = 0.0;
  for (const auto& update : request.importantSoftware()) {
    out.requiresRestart = (out.requiresRestart || update.requiresRestart()) && device && device->canRestart();
    software += std::min(est(update.size(), false, installRate), cap);
  }
  for (const auto& update : request.otherSoftware()) software += std::min(est(update.size(), false, installRate), cap);
  for (const auto& update : request.dlcUpdates())
    software += est(update_items::contentSize(update, kUpdateTypeDLC), false, installRate);
  for (const auto& update : request.safetyCameraUpdates())
    software += est(update_items::contentSize(update, kUpdateTypeSafetyCamera), false, installRate);

  double maps = 0.0;
  if (!golfSoftwareOnly) {
    for (const auto& update : request.maps())
      if (const auto map = mapOf(update)) maps += est(map->totalContentSize(), true, installRate);
    for (const auto& update : request.brindleMapUpdates())
      for (qsizetype i = 0; i < update.value<BrindleMapUpdate>().sections().size(); ++i)
        maps += est(0, true, installRate);
    for (const auto& update : request.sdCardMaps())
      maps += est(update.value<SdCardMap>().getContentSize(), true, kSdCardInstallRate);
  }
  out.softwareSeconds = software;
  out.minutes = (std::min(maps, kMaxEstimatedMapTime) + software) / 60.0;
  const Capabilities caps = capabilitiesOf(device);
  const bool download = caps.supportsAutoOemUpdates() || caps.isVozaruvoAOEM();
  const bool hours = out.minutes > kHoursThresholdMinutes;
  // A rough duration without a figure: within the hour or above it.
  out.text = download ? text(hours ? "DownloadEstimationHours" : "DownloadEstimationMinutes")
                      : text(hours ? "InstallationEstimationHours" : "InstallationEstimationMinutes");
  return out;
}

IntroSteps deviceSteps(const UpdateRequest& request, const ClientDevice* device, double downloadRate,
                       bool golfSoftwareOnly) {
  const Capabilities caps = capabilitiesOf(device);
  const bool autoOem = caps.supportsAutoOemUpdates();
  const bool software = hasSoftware(request);
  const bool maps = hasMaps(request);
  const QString model = device ? device->model() : QString();
  const TimeEstimate estimate = calculateTimeEstimate(request, device, downloadRate, golfSoftwareOnly);
  IntroSteps out;
  QStringList& steps = out.steps;
  steps << estimate.text;
  if (autoOem) steps << text("AoemIntroYouNeedAnSdCard") << text("AoemIntroUnplugMemoryCardMac");
  if (caps.supportsFirmwareOnlyUpdates()) steps << text("AoemIntroUnplugMemoryCardSoftware");
  if (autoOem || caps.supportsFirmwareOnlyUpdates()) out.messageKey = QStringLiteral("DownloadIntroContinueToWizard");

  const bool computerOnly =
      !maps && !software && request.universalMaps().isEmpty() && request.languagePacks().isEmpty();
  if (computerOnly) {
    steps << text(request.isComputerOnly() ? "UpdateIntroComputerInstallRequired" : "UpdateIntroComputerInstall")
          << text("UpdateIntroUseQuarrow");
    out.secondSteps << text("UpdateIntroUseTessip") << text("UpdateIntroHardDriveSpace");
    out.linkVisible = true;
  } else {
    steps << text(autoOem && caps.isVozaruvoAOEM() ? "UpdateIntroDisconnectMemoryWarning"
                                                   : "UpdateIntroDisconnectDeviceWarning");
    if (software) {
      if (maps && !golfSoftwareOnly)
        steps << format("UpdateIntroSoftwareEstimate",
                        {UpdateUtilities::stringForTimeInterval(estimate.softwareSeconds, false)});
      if (estimate.requiresRestart) steps << format("UpdateIntroRestartModelAfter", {model});
      else if (caps.requiresRestartOnSoftwareUpdate() && device && device->canRestart())
        steps << format("UpdateIntroPossibleRestart", {model});
    }
    if (software && (maps || !request.universalMaps().isEmpty())) {
      if (caps.supportsFennickUpdates()) {
        if (!golfSoftwareOnly) steps << text("UpdateIntroCoursesBegin");
      } else if (!caps.supportsFirmwareOnlyUpdates()) {
        steps << text("UpdateIntroMapsBegin");
      }
    }
  }
  const bool cardReaderSegment = std::find(std::begin(kCardReaderWarningSegments), std::end(kCardReaderWarningSegments),
                                           caps.marketSegment()) != std::end(kCardReaderWarningSegments);
  if (autoOem && device && device->mapStorageLocation() == kRemovableMapStorage &&
      (maps || !request.universalMaps().isEmpty()) && cardReaderSegment)
    steps << text("KenwoodWarning");
  if (caps.isVozaruvoAOEM())
    steps << text("VozaruvoSoftwareInstructions1") << text("VozaruvoSoftwareInstructions2")
          << text("VozaruvoSoftwareInstructions3") << text("VozaruvoSoftwareInstructions4");

  bool versionRead = false;
  const double version = device ? device->formattedSoftwareVersion().toDouble(&versionRead) : 0.0;
  if (caps.marketSegment() == kVozaruvoWarningSegment && versionRead &&
      version < QString::fromLatin1(kVozaruvoFixedVersion).toDouble()) {
    IntroSteps::VozaruvoWarning warning;
    warning.title = format("VozaruvoSoftwareWarningTitle", {QString::fromLatin1(kVozaruvoFixedVersion)});
    warning.description = format("VozaruvoSoftwareWarningDescription", {QString::fromLatin1(kVozaruvoFixedVersion)});
    for (const char* key :
         {"VozaruvoSoftwareWarningStep1", "VozaruvoSoftwareWarningStep2", "VozaruvoSoftwareWarningStep3",
          "VozaruvoSoftwareWarningStep4", "VozaruvoSoftwareWarningStep5"})
      warning.steps << text(key);
    out.vozaruvoWarning = warning;
  }
  return out;
}

QStringList thirdPartySteps(const UpdateRequest& request, const ClientDevice* device, double downloadRate,
                            const QString& sourceName) {
  QString name, size;
  if (!request.maps().isEmpty()) {
    if (const auto map = mapOf(request.maps().first())) {
      name = map->updateName();
      size = UpdateUtilities::getFriendlyUpdateSize(map->totalContentSize());
    }
  }
  const TimeEstimate estimate = calculateTimeEstimate(request, device, downloadRate, false);
  QStringList steps{format("ThirdPartyWizardInstallingContentFrom", {name, size, sourceName}),
                    text("ThirdPartyWizardExternalMemoryNeeded")};
  if (!request.importantSoftware().isEmpty() || !request.otherSoftware().isEmpty()) {
    steps << text("ThirdPartyWizardSoftwareUpdatesNeeded");
    if (estimate.requiresRestart)
      steps << format("UpdateIntroRestartModelAfter", {device ? device->model() : QString()});
  }
  steps << estimate.text << text("ThirdPartyWizardDoNotUnplug");
  return steps;
}

QStringList updatableSdCardSteps(const UpdateRequest& request, const ClientDevice* device, double downloadRate) {
  return {calculateTimeEstimate(request, device, downloadRate, false).text, text("DoNotUnplugSdUpdates"),
          text("MayNeedRestartAfterMapUpdate")};
}

QString formatSteps(const QStringList& paragraphs) {
  QString html;
  for (qsizetype i = 0; i < paragraphs.size(); ++i) {
    html += QStringLiteral("&#8226; ") + getAttributedStepString(paragraphs.at(i));
    // A small blank line between items, none after the last.
    if (i + 1 < paragraphs.size()) html += QStringLiteral("<br><span style=\"font-size:5px;\">&nbsp;</span><br>");
  }
  return html;
}

}  // namespace update_intro
