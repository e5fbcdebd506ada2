#pragma once
// Gives a device the saved tracks and trips of a backup (usually another device's) without
// replacing its own data: the backup's first "Current.gpx" (in any letter case) becomes the
// import file "DodozeOstrelImport.gpx" in the folder of the device's GPS data (its "GPSData" data
// type's first GPX file to the device), and every file whose path holds ".trip" goes to its own
// path. Without a "Current.gpx", or on a device without such a GPS-data file, only the trips go.
// A device whose data types declare files for backup gets the same data-type files as a restore.
// Everything else is as for RestoreOperation.

#include "service/pellamService/operations/backup/RestoreOperation.h"

class TransferOperation : public RestoreOperation {
 public:
  TransferOperation(XMLDevicePtr device, DeviceFileServices services, ImmutableBackup backup);

  // The relative path of the backup's first file whose path holds "Current.gpx" in any case.
  static QString findGpxFile(const ImmutableBackup& backup);
  // The folder of the device's GPS-data file that takes GPX files; nothing without one.
  static std::optional<QString> importFolder(const XMLDevice& device);

  Plan fileTransfers(const ImmutableBackup& backup, const XMLDevice& device) const override;

 protected:
  QString operationClassName() const override { return QStringLiteral("RestoreOperation"); }
};
