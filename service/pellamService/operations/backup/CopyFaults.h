#pragma once
// Which failures of a backup's or a restore's copy are the file's own: the file cannot be
// opened or read (gone, not readable, not a regular file, a name that is no UTF-8 and so names
// nothing), its device path leads off the device through a link, or (a backup's) it changed
// since the plan measured it. The copy leaves such a file out and goes on; every other failure
// (the device gone or not answering, a full disk, a folder of the computer that cannot be
// written) ends it.

#include "DeviceLib/DeviceIO/TransferObject.h"
#include "platform/Error.h"

namespace copy_faults {

// A copy from the device that failed on the device file (not on the computer's copy of it),
// among them a file that changed since the plan measured it (changedSinceMeasured).
bool isDeviceFileFault(const TransferObject& object, const Error& error);
// A copy from the device refused because its file is no longer what the plan measured.
bool changedSinceMeasured(const Error& error);
// A copy to the device that failed on the computer's file, or on a device path that leads off
// the device.
bool isComputerFileFault(const TransferObject& object, const Error& error);

}  // namespace copy_faults
