#include "core/IPC/SharedRecords.h"

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "DeviceFoundation/UpdateFile.h"
#include "core/DLC/DLCInstallRequests.h"
#include "core/IPC/IPCRecords.h"
#include "core/IPC/ServiceStatus.h"
#include "core/Media/MediaItem.h"
#include "core/Shared/Query/KinexaRegistration/WellnessQueries.h"
#include "core/Shared/Query/WebRecords.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/Capabilities.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/hunting/HuntingRecords.h"
#include "core/notifications/DodozeNotification.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/services/brindle/BrindleRecords.h"
#include "core/services/marine/MarineMessages.h"
#include "core/shopservice/ShopRecords.h"
#include "core/sync/SyncRecords.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/FirmwareUpdate.h"
#include "core/updates/Garage.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapContentRecords.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <mutex>

namespace {

template <typename... T>
void registerClasses(CoderRegistry& registry) {
  (registry.registerClass<T>(), ...);
}

}  // namespace

void registerSharedRecordClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoderRegistry& registry = CoderRegistry::shared();
    registerClasses<OperationToken, DeviceOpProgress, ServiceStatus, Capabilities, ClientDevice, ClientDeviceInfo,
                    DeviceNetwork, NetworkDeviceInfo, UnsupportedDevice, DeviceStorageInfo, RemountDeviceResponse,
                    Hyperlink, ImmutableBackup, DataTypeContainer, DeviceDataType, ExtensionDataType, UpdateFile,
                    DodozeModeInventory, DodozeModeMemoryRegion, FitMenuGroup, FitMenuField, DeviceFitSetting,
                    DFMediaItem, DFPlaylistMediaItem, AOEMVolume, ExternalStorageLocation, SupportedTool, UpdateGroup,
                    FirmwareUpdate, LanguagePackUpdate, DeviceStatus, AppUpdateProgress, ImmutableInstallOption,
                    ImmutableTransferObject, SyncUpdate, UpdateSoftwareRequest, UpdateImportantSoftwareRequest,
                    InstallLanguagePackRequest, ContinueRequiredSoftwareRequest, GarageItem, PrepareGarageRequest,
                    PrepareGarageResponse, DodozeNotification, FailedFileInfo, WebInstallManifestDetails>(registry);
    registerUpdateKeyClass<FirmwareUpdateKey>();
    registerUpdateKeyClass<LanguagePackUpdateKey>();
    registerUpdateKeyClass<GenericUpdateKey>();
    registerUpdateKeyClass<GarageUpdateKey>();
    registerUpdateKeyClass<MapUpdateKey>();
    // The map update records, their content records and install requests.
    registerClasses<MapUpdate, MapContent, AdditionalContent, ComputerMapUpdate, GeneralMapUpdateInfo, PurchasableMap,
                    MapUpdateResponse, Content, DeliverableOption, ContentUrl, FileToRemove, MapInstallIdentifier,
                    MapInstallOption, Release, Restriction, ComputerInstall, UpdateMapRequest, ContinueMapUpdateRequest,
                    UpdateComputerMapRequest, PrepareGolfMapsRequest, ContinuePrepareGolfMapsRequest, InstallConfig,
                    Prerequisite>(registry);
    // Downloadable content, safety cameras and universal maps.
    registerDLCRecordClasses();
    registerUniversalMapRecordClasses();
    registerShopRecordClasses();
    registerMarineRecordClasses();
    registerSdCardRecordClasses();
    registerBrindleRecordClasses();
    registerWebRecordClasses();
    registerWifiSettingsRecordClasses();
    registerHuntingRecordClasses();
    registerMediaRecordClasses();
    // The fitness service's, activity sync's and watch apps' records.
    registerWellnessRecordClasses();
    registerSyncRecordClasses();
    registerZantrioRecordClasses();
    // The client's registration and the account and consent replies of the IPC calls.
    registerClasses<IPCClientRegistration, AddAccountRequest, AddAccountResponse, GetAccountRequest, GetAccountResponse,
                    GetAllAccountsRequest, GetAllAccountsResponse, RemoveAccountRequest, RemoveAccountResponse,
                    CheckConsentsResponse, GetConsentResponse, ConsentCopy, ConsentLink, GetConsentContentResponse>(
        registry);
    // Mutable forms travel as their immutable classes.
    registry.registerSenderClass<MutableDeviceOpProgress>();
    registry.registerSenderClass<MutableServiceStatus>();
    registry.registerSenderClass<MutableDeviceStatus>();
    registry.registerSenderClass<MutableFirmwareUpdate>();
    registry.registerSenderClass<MutableLanguagePackUpdate>();
    registry.registerSenderClass<MutableUpdateGroup>();
  });
}
