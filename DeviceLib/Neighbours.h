#pragma once
// What device detection and the device I/O facade use of their neighbours: the MTP device
// manager (DeviceIO/MTP/MtpDeviceManager.h) and the ANT manager (DeviceIO/AntManager.h).

#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceManager.h"
