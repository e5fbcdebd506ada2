#pragma once
// What copies cut short left on a device. A copy onto a volume writes its file under the
// temporary name ".<name>.<16 hex digits>.part" (DeviceLib/DeviceIO/VolumeFiles.h) and gives it its
// name only once it is whole; a copy that fails removes it, but a program killed mid-copy, or a
// device pulled before the removal reached it, leaves it behind, and since copies reserve their
// blocks up front it holds the whole file's size. When the device is seen again, before anything
// is copied to it, such files (that name only, never anything else) are removed from the folders
// the program writes on its internal storage and its card.

#include <QStringList>

class DeviceAgent;
class XMLDevice;

namespace unfinished_copies {

// The folders the program writes on the device: the storage root, its data types' folders, the
// folders of its updatable files and of what a restore brings back, without repeats.
QStringList foldersWritten(const XMLDevice& device);

// Removes the unfinished copies in those folders, on internal storage and, for a device whose data
// types go onto a card, on its card when one is in; each removal is logged. The number removed.
int remove(DeviceAgent& agent, const XMLDevice& device);

}  // namespace unfinished_copies
