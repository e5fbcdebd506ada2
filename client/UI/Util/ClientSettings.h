#pragma once
// The user-interface program's settings (its own user-defaults domain) and their defaults,
// registered at every start.

#include <QString>
#include <QVariantMap>

namespace client_settings {

inline const QString kFirstRunKey = QStringLiteral("PELLAM_FIRST_RUN");
inline const QString kClientApplicationNameKey = QStringLiteral("client_application_name");
inline const QString kShowPrefsKey = QStringLiteral("showPrefs");
inline const QString kUnitIdKey = QStringLiteral("unitId");
inline const QString kAutomaticAppUpdatesKey = QStringLiteral("automatic_application_updates");
// Seconds the program waits for the service's devices and accounts before it gives up.
inline const QString kServiceDataWaitKey = QStringLiteral("ServiceDataWaitSeconds");
// Executable names of the programs that take MTP devices away from the service.
inline const QString kMtpHolderProgramsKey = QStringLiteral("MtpHolderProgramNames");
// Seconds between two looks for such programs while the program runs.
inline const QString kMtpWatchIntervalKey = QStringLiteral("MtpWatchIntervalSeconds");
// Executable names of the maker's other programs that can hold the ANT stick.
inline const QString kAntHollanProgramKey = QStringLiteral("AntHolderHollanProgramName");
inline const QString kAntBriscoProgramKey = QStringLiteral("AntHolderBriscoProgramName");
// The network-time server.
inline const QString kTimeServerHostKey = QStringLiteral("NetworkTimeServerHost");
inline const QString kTimeServerPortKey = QStringLiteral("NetworkTimeServerPort");
// The support article opened for apps and widgets that cannot be installed.
inline const QString kAppInstallSupportURLKey = QStringLiteral("AppOrWidgetInstallSupportURL");
// The queue pod's battery help: the battery-replacement video of activity trackers and the
// battery help page of the family whose manual has none.
inline const QString kLowBatteryVideoURLKey = QStringLiteral("LowBatteryVideoURL");
inline const QString kLowBatteryHelpURLKey = QStringLiteral("LowBatteryHelpURL");
// Pages of the help and About windows (web addresses of the deployment).
inline const QString kProductSupportPageURLKey = QStringLiteral("ProductSupportPageURL");
inline const QString kAntTroubleshootingPageURLKey = QStringLiteral("AntTroubleshootingPageURL");
// Seconds the help window waits for the outcome of a log report before it shows it failed.
inline const QString kProductSupportSendTimeoutKey = QStringLiteral("ProductSupportSendTimeoutSeconds");
// Seconds the update wizard's prepare page waits for a first progress of its operations.
inline const QString kPrepareProgressTimeoutKey = QStringLiteral("prepare_progress_timeout");
// Seconds the marine SD-card page waits for the service's answer on the room a chart
// subscription update needs on a card.
inline const QString kMarineCardSpaceTimeoutKey = QStringLiteral("MarineCardSpaceTimeoutSeconds");
// The wizard's help pages: the automotive partner's map-update instructions, and the support
// articles the partial-sync window offers (unauthorized uploads, removing files from a device,
// and the general support page they fall back to).
inline const QString kAutoOemMapInstructionsURLKey = QStringLiteral("AutoOemMapUpdateInstructionsURL");
inline const QString kPartialSyncUnauthorizedURLKey = QStringLiteral("PartialSyncUnauthorizedSupportURL");
inline const QString kRemoveDeviceFilesURLKey = QStringLiteral("RemoveDeviceFilesSupportURL");
inline const QString kGeneralSupportURLKey = QStringLiteral("GeneralSupportURL");
// The add-device flow's links: the older map updater's download (old devices that do not use the
// web updater), a help article on automotive devices, the automotive partners' site, the
// satellite communicator's portal, the ANT stick in the online shop and the manual page on
// preparing a chart SD card.
inline const QString kOnetimeMapUpdaterURLKey = QStringLiteral("OnetimeMapUpdaterURL");
inline const QString kAddDeviceAutomotiveHelpURLKey = QStringLiteral("AddDeviceAutomotiveHelpURL");
inline const QString kAutoOemSiteURLKey = QStringLiteral("AutoOemSiteURL");
inline const QString kDrovasPortalURLKey = QStringLiteral("DrovasPortalURL");
inline const QString kAntStickShopURLKey = QStringLiteral("AntStickShopURL");
inline const QString kChartSdCardManualURLKey = QStringLiteral("ChartSdCardManualURL");
// The carrier whose data plans cellular devices use: its name and its pages for activating a
// device brought to its network and for support.
inline const QString kCarrierNameKey = QStringLiteral("CellularCarrierName");
inline const QString kCarrierActivationURLKey = QStringLiteral("CellularCarrierActivationURL");
inline const QString kCarrierSupportURLKey = QStringLiteral("CellularCarrierSupportURL");

QVariantMap defaultSettings();
// Registers defaultSettings() in the standard domain.
void registerDefaultSettings();

}  // namespace client_settings
