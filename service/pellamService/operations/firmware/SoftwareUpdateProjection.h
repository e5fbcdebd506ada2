#pragma once
// How a set of firmware updates fits into a device's internal storage, before any file is
// written: free space, what the updates need, what the files they replace give back, what stays
// on the device after it has restarted and consumed its update files, and which files may be
// deleted without asking the user. A snapshot: a caller that changes the device makes a new one.

#include "platform/Error.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/firmware/BasicFileInfo.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

class SoftwareUpdateProjection {
 public:
  SoftwareUpdateProjection(quint64 freeSpace, quint64 totalSize, quint64 sizeToRemove, quint64 sizeAfterRestart,
                           QHash<QString, quint64> existingFileSizes, quint64 sizeOfFilesEligibleForDeletion,
                           QList<BasicFileInfo> filesEligibleForDeletion);

  // The projection of the updates on the device's internal storage; nothing, with the device
  // I/O's error, when an existing update file's size or the free space cannot be read.
  static std::optional<SoftwareUpdateProjection> projectSoftware(const QList<FirmwareUpdate>& updates,
                                                                 const XMLDevice& device, DeviceAgent& agent,
                                                                 Error* error = nullptr);

  quint64 freeSpace() const { return mFreeSpace; }
  quint64 totalSize() const { return mTotalSize; }
  quint64 sizeOfFilesToRemove() const { return mSizeOfFilesToRemove; }
  quint64 sizeOnDiskAfterRestart() const { return mSizeOnDiskAfterRestart; }
  quint64 sizeOfFilesEligibleForDeletion() const { return mSizeOfFilesEligibleForDeletion; }
  const QList<BasicFileInfo>& filesEligibleForDeletion() const { return mFilesEligibleForDeletion; }
  // Part number of each update to the size of its file already on the device (0: none).
  const QHash<QString, quint64>& existingFileSizes() const { return mExistingFileSizes; }

  // Free space + extra + the replaced files' sizes is strictly more than the updates need.
  bool willFitWithAdditionalSpace(quint64 additional) const;

  // Whether the update's file leaves the device's storage once the device has restarted.
  static bool canDeleteAfterRestart(const FirmwareUpdate& update, const XMLDevice& device);
  // The deletable files of one data-type location, leaving out the excluded paths; nothing when
  // the location cannot be listed.
  static std::optional<QList<BasicFileInfo>> getfileInfosForDataType(const DeviceDataType& location,
                                                                     const XMLDevice& device, DeviceAgent& agent,
                                                                     const QSet<QString>& excludedFiles);
  // Whether a path from the storage root belongs to the location (extension, base name, folder).
  static bool matchesDataType(const DeviceDataType& location, const QString& file);

  // The primary firmware whose file stays on devices that do not consume their software updates
  // (configuration).
  static QString retainedPrimaryPartNumber();
  static void setRetainedPrimaryPartNumber(const QString& partNumber);

  // Seconds since 2001-01-01 00:00:00 UTC of a file attribute record's date (0 without one).
  static double creationDateOf(const QVariantMap& attributes);

 private:
  quint64 mFreeSpace = 0;
  quint64 mTotalSize = 0;
  quint64 mSizeOfFilesToRemove = 0;
  quint64 mSizeOnDiskAfterRestart = 0;
  QHash<QString, quint64> mExistingFileSizes;
  quint64 mSizeOfFilesEligibleForDeletion = 0;
  QList<BasicFileInfo> mFilesEligibleForDeletion;
};

// The description file that devices which may delete it during updates let the system remove.
inline const QString kDeletableDescriptionPath = QStringLiteral("Dodoze/DodozeDevice.XML");
