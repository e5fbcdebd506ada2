// The facade's hand-over of the ANT link's keep-alive, apart from the agent table: a program that
// only copies through the facade links nothing of the ANT manager.

#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"

void DeviceIO::keepAlive(double timeout) { AntManager::sharedInstance()->enablePingWithTimeout(timeout); }
void DeviceIO::disableKeepAlive() { AntManager::sharedInstance()->disablePing(); }
