#include "client/UI/web-order/WebOrderPages.h"

#include "client/UI/web-order/SelectDeviceViewController.h"

void registerWebOrderPages() { SelectDeviceViewController::registerPage(); }
