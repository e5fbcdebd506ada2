#pragma once
// Whether a path another program hands the service as a write target is the root of a volume
// the service itself detected: the mount point of a removable volume in the workspace's mount
// table now. Links are resolved before the comparison, so a link to a volume's root counts as
// that root and a link elsewhere does not.

#include "DeviceLib/Detection/Workspace.h"

#include <QString>

bool isDetectedVolumeRoot(const QString& path, const Workspace& workspace);
// The same against the process's workspace.
bool isDetectedVolumeRoot(const QString& path);

// The volume at the path as the process's workspace detected it (Workspace::detectedVolume): an
// operation that writes onto a volume it is handed by its path writes onto that volume only.
DetectedVolume detectedVolumeAt(const QString& path);

// Whether the volume is a device's: it holds a device description file (found without regard to
// case, as on the FAT volumes of devices), whether or not the program manages the device.
bool holdsDeviceDescription(const QString& volumeRoot);
