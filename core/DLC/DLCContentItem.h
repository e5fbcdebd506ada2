#pragma once
// A file of downloadable content (content updates, bought content, safety-camera regions): the
// device data types it may be stored as and where it goes on the device.
//
// Destination paths are relative to the storage root: the folder of the data type's first input
// location (its SD-card folder where asked and given) joined with one file name. A name that
// comes from a server answer (a destination file name, a part number, a download id) must be a
// single plain name: an empty, ".", ".." or separator-bearing name gives no path, with a warning,
// so the item is skipped.

#include "DeviceFoundation/DataTypeContainer.h"

#include <QString>
#include <QStringList>
#include <optional>

class DLCContentItem {
 public:
  virtual ~DLCContentItem() = default;

  // The names of the device data types the item may be stored as; the install uses the first
  // one the device declares.
  virtual const QStringList& dataTypes() const = 0;
  // The path of the file on the device for the device's container of that data type; nothing
  // when there is no container (no device, or no data type it declares) or no safe path.
  virtual std::optional<QString> destinationPath(const DataTypeContainer* container, bool useSDPath) const = 0;

  // The interface holds no state: items compare by their own fields.
  bool operator==(const DLCContentItem&) const = default;

 protected:
  DLCContentItem() = default;
  DLCContentItem(const DLCContentItem&) = default;
  DLCContentItem& operator=(const DLCContentItem&) = default;
};

namespace dlcpath {

// `folder` joined with `name` when `name` is a plain file name (see isPlainFileName) and the
// result stays under the folder; nothing otherwise, logged as a warning naming `what`.
std::optional<QString> joinUnderFolder(const QString& folder, const QString& name, const char* what);
// The folder of a location: its SD-card folder when asked for and present, else its folder.
QString folderOf(const DeviceDataType& location, bool useSDPath);

}  // namespace dlcpath
