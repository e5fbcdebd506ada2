#pragma once
// Installs a garage item on a device: downloads its file (for a collection, the files of all its
// members) as soon as it is queued, into the item's own folder under "Garage" (a single safe
// name made from the item's identifier), each file checked against the catalogue's MD5, and once
// it has the device copies them all in one transfer into the folders of the data types their
// content types name. Progress weighs download and copy by the item's size. An item whose
// content type the device does not take fails before any download ("VastelErrorDomain" 201).
// The download folder stays after a success and is removed after a failure or a cancel.
//
// The item comes from the user interface without its digest: the service's catalogue copy of the
// item (GarageManager) is taken where it has one.

#include "core/updates/Garage.h"
#include "service/pellamService/operations/DownloadingFileOperation.h"
#include "service/pellamService/operations/MutableFileInfo.h"

class GarageOperation : public DownloadingFileOperation {
 public:
  GarageOperation(XMLDevicePtr device, DeviceFileServices services, GarageItem item);

  const GarageItem& update() const { return mUpdate; }
  // The download folder; empty when the identifier makes no safe folder name.
  const QString& cachePath() const { return mCachePath; }
  // One file record per content file (relative path: its device path); nothing when a content
  // type names no data type of the device.
  std::optional<QList<FileInfoPtr>> createFiles(const XMLDevice& device) const;
  // The folder name of an identifier: its characters outside letters, digits, "-", "_" and "."
  // become "_"; nothing for an empty name, "." or "..".
  static std::optional<QString> folderNameFor(const QString& identifier);

 protected:
  void onStart() override;
  void onUpdateEnded() override;
  bool beforeDevice() override;
  void work(const XMLDevicePtr& device) override;
  bool mayWait() const override { return true; }
  QString operationClassName() const override { return QStringLiteral("GarageOperation"); }

 private:
  const GarageItem mUpdate;
  const QString mCachePath;
  const std::optional<QList<FileInfoPtr>> mFilesToDownload;
};
