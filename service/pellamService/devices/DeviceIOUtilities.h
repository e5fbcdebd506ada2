#pragma once
// Lookups over the device I/O facade that the device manager and operations share.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "service/pellamService/devices/XMLDevice.h"

// The files in the internal storage of the device that match the data types: in each data
// type's folder (not below it), the names that begin with its file base and end in its file
// extension, ignoring case. A folder that is missing adds nothing; a folder that exists but
// cannot be read fails the whole call when an error out-parameter is given.
std::optional<QStringList> getInternalFilesMatchingDataTypes(DeviceIO& deviceIO, const QList<DeviceDataType>& dataTypes,
                                                             const XMLDevice& device, Error* error);
