#pragma once
// One file the upload sync copies from the device and uploads: where it lies on the device and
// on the computer, its data type and what is known of it so far. The user interface sees it
// only as the shared SyncFile (display name, data type name or FIT type, status): that is what
// the operation publishes, never this record.
//
// The operation's own threads change a file one after another (the device step, then the
// upload loop); nothing locks it.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceLib/DeviceIO/TransferObject.h"
#include "core/sync/SyncRecords.h"
#include "platform/Error.h"
#include "service/pellamService/query/sync/UploadSettings.h"

#include <memory>
#include <optional>

// States of a file to upload as the upload sync uses them.
enum SyncUploadStatus : qint32 {
  kSyncUploadStatusNew = kSyncFileStatusNone,
  kSyncUploadStatusCopying = 1,
  kSyncUploadStatusCopied = 2,
  kSyncUploadStatusUploading = kSyncFileStatusUploading,
  kSyncUploadStatusFinished = kSyncFileStatusUploaded,
  kSyncUploadStatusFailed = kSyncFileStatusFailed,
};

// The FIT type that marks a data type without one, and the FIT types of the wellness files, which
// are uploaded after every other file.
inline constexpr qint32 kFitTypeNone = 255;
inline constexpr qint32 kFitTypeMonitoring = 32;
inline constexpr qint32 kFitTypeMonitoringDaily = 49;

class SyncUploadFile : public SyncFile {
 public:
  // The FIT type of the container's name decides the shared form: a FIT type other than 255
  // gives a file of that FIT type without data type name; 255 gives the container's name as
  // data type name and FIT type 0.
  SyncUploadFile(const QString& displayName, std::optional<QString> devicePath, QString computerPath, quint64 fileSize,
                 std::shared_ptr<const UploadSettingsDataType> responseDataType, DataTypeContainer dataTypeContainer,
                 quint64 location);

  // The FIT type of a data type name: every "FIT_TYPE_" removed, the rest read as C's atoi does
  // (leading blanks, a sign, the digits), the low 32 bits kept. "FIT_TYPE_4" is 4,
  // "FitnessHistory" 0.
  static qint32 dataTypeToFitType(const QString& dataTypeName);

  // The shared form as it stands (what the user interface receives).
  SyncFile syncFile() const { return SyncFile::initWithSyncFile(*this); }

  // None for a pending upload that is only on the computer.
  const std::optional<QString>& devicePath() const { return mDevicePath; }
  const QString& computerPath() const { return mComputerPath; }
  quint64 fileSize() const { return mFileSize; }
  const std::shared_ptr<const UploadSettingsDataType>& responseDataType() const { return mResponseDataType; }
  const QString& uploadDataTypeName() const;
  const DataTypeContainer& dataTypeContainer() const { return mDataTypeContainer; }
  quint64 location() const { return mLocation; }
  void setLocation(quint64 location) { mLocation = location; }
  // The FIT start time in decimal, the key of the activity matches.
  const std::optional<QString>& externalId() const { return mExternalId; }
  void setExternalId(const std::optional<QString>& id) { mExternalId = id; }
  // MD5 of the copy on the computer before this sync copied the file again.
  const std::optional<QString>& oldMD5() const { return mOldMD5; }
  void setOldMD5(const std::optional<QString>& md5) { mOldMD5 = md5; }
  // The cache name: key in the files to upload and in the upload records.
  const std::optional<QString>& uniqueId() const { return mUniqueId; }
  void setUniqueId(const std::optional<QString>& id) { mUniqueId = id; }
  // The file's upload record: its cache name with the device file's stamp (upload_records); the
  // cache name alone for a file without one (a pending upload).
  QString recordName() const { return mRecordName.value_or(mUniqueId.value_or(QString())); }
  void setRecordName(const QString& name) { mRecordName = name; }
  const std::optional<TransferObject>& transferObject() const { return mTransferObject; }
  void setTransferObject(const std::optional<TransferObject>& object) { mTransferObject = object; }
  const std::optional<Error>& error() const { return mError; }
  void setError(const std::optional<Error>& error) { mError = error; }
  double percentComplete() const { return mPercentComplete; }
  void setPercentComplete(double value) { mPercentComplete = value; }

  // The FIT type of the file's container (not the shared form's, which is 0 for a data type
  // without one).
  qint32 containerFitType() const { return dataTypeToFitType(mDataTypeContainer.name()); }

 private:
  std::optional<QString> mDevicePath;
  QString mComputerPath;
  quint64 mFileSize = 0;
  std::shared_ptr<const UploadSettingsDataType> mResponseDataType;
  DataTypeContainer mDataTypeContainer;
  quint64 mLocation = kStorageLocationInternal;
  std::optional<QString> mExternalId;
  std::optional<QString> mOldMD5;
  std::optional<QString> mUniqueId;
  std::optional<QString> mRecordName;
  std::optional<TransferObject> mTransferObject;
  std::optional<Error> mError;
  double mPercentComplete = 0.0;
};

using SyncUploadFilePtr = std::shared_ptr<SyncUploadFile>;
