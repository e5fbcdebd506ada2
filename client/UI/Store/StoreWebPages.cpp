#include "client/UI/Store/StoreWebPages.h"

#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"

void registerStoreWebPages() { AppSettingsWindowController::registerWindow(); }
