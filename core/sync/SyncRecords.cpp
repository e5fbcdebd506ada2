#include "core/sync/SyncRecords.h"

void registerSyncRecordClasses() { CoderRegistry::shared().registerClass<SyncFile>(); }
