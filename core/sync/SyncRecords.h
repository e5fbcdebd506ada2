#pragma once
// Records of the activity sync that the shared model carries:
//   SyncFile       one file of a sync as the user interface sees it (crosses the IPC
//                  connection by copy; the service's upload records cross as this class);
//   TrueUpRequest  the inputs of a true-up after an upload (kept inside the service).

#include "core/oauth/OAuthInfo.h"
#include "ipc-coder/IPCCoder.h"

// Upload states of a SyncFile.
enum SyncFileStatus : qint32 {
  kSyncFileStatusNone = 0,
  kSyncFileStatusUploading = 3,
  kSyncFileStatusUploaded = 4,
  kSyncFileStatusFailed = 5,
};

class SyncFile {
 public:
  static constexpr char kClassName[] = "SyncFile";

  SyncFile() = default;
  // A file whose data type maps to a FIT file type.
  SyncFile(QString displayName, qint32 fitType) : mDisplayName(std::move(displayName)), mFitType(fitType) {}
  // A file of a data type without FIT file type.
  SyncFile(QString displayName, QString dataTypeName)
      : mDisplayName(std::move(displayName)), mDataTypeName(std::move(dataTypeName)) {}
  // A copy of the four fields of any record that answers their readers (the upload records).
  template <typename Other>
  static SyncFile initWithSyncFile(const Other& other) {
    SyncFile file;
    file.mDisplayName = other.displayName();
    file.mDataTypeName = other.dataTypeName();
    file.mFitType = other.fitType();
    file.mStatus = other.status();
    return file;
  }

  const QString& displayName() const { return mDisplayName; }
  const QString& dataTypeName() const { return mDataTypeName; }
  qint32 fitType() const { return mFitType; }
  qint32 status() const { return mStatus; }
  void setStatus(qint32 status) { mStatus = status; }

  bool operator==(const SyncFile&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mDisplayName);
    c.codeString(s.mDataTypeName);
    c.codeInt(s.mFitType);
    c.codeInt(s.mStatus);
  }
  CODED_RECORD_FROM_FIELDS(SyncFile)

 private:
  QString mDisplayName;
  QString mDataTypeName;
  qint32 mFitType = 0;
  qint32 mStatus = kSyncFileStatusNone;
};

class TrueUpRequest {
 public:
  TrueUpRequest(OAuthInfo oauth, quint32 unitID) : mOAuth(std::move(oauth)), mUnitID(unitID) {}

  const OAuthInfo& oauth() const { return mOAuth; }
  quint32 unitID() const { return mUnitID; }

 private:
  OAuthInfo mOAuth;
  quint32 mUnitID = 0;
};

void registerSyncRecordClasses();
