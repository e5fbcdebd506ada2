#include "core/sync/SyncRecords.h"
