#pragma once
// Lookups over a device's agent that the device manager, the operations and the reports' asset
// collector share.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"

// The files in the internal storage of the device that match the data types: in each data
// type's folder (not below it), the names that begin with its file base and end in its file
// extension, ignoring case. A folder that is missing adds nothing; a folder that exists but
// cannot be read fails the whole call when an error out-parameter is given.
// `unitID` names the device in the log.
std::optional<QStringList> getInternalFilesMatchingDataTypes(DeviceAgent& agent, const QList<DeviceDataType>& dataTypes,
                                                             quint32 unitID, Error* error);
