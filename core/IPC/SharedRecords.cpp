#include "core/IPC/SharedRecords.h"

#include "DeviceFoundation/IPCRecordClasses.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/IPCRecordClasses.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/updates/Garage.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKeyRegistry.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/updates/marine/ChartRecords.h"

#include <mutex>

namespace {

// The byte size of a content update held as an untyped object.
template <typename T>
quint64 contentSizeOf(const QVariant& update) {
  return update.canConvert<T>() ? update.value<T>().totalSize() : 0;
}

}  // namespace

void registerSharedRecordClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Every record of the IPC description.
    ipc::registerDeviceFoundationRecordClasses();
    ipc::registerCoreRecordClasses();
    // The update-key classes also read back as AnyUpdateKey.
    registerUpdateKeyClass<FirmwareUpdateKey>();
    registerUpdateKeyClass<LanguagePackUpdateKey>();
    registerUpdateKeyClass<GenericUpdateKey>();
    registerUpdateKeyClass<GarageUpdateKey>();
    registerUpdateKeyClass<MapUpdateKey>();
    registerUpdateKeyClass<MarineChartKey>();
    registerUpdateKeyClass<AppUpdateKey>();
    // The sizes of the content updates an update group holds as untyped objects.
    UpdateGroup::registerContentSizeFunction(QMetaType::fromType<GeneralDLCUpdate>(), &contentSizeOf<GeneralDLCUpdate>);
    UpdateGroup::registerContentSizeFunction(QMetaType::fromType<SafetyCameraUpdate>(),
                                             &contentSizeOf<SafetyCameraUpdate>);
  });
}
