#pragma once
// The current software of the marine products as the device-software service lists it: one
// update per product with its release notes, its download and how it is installed on the card.
//
// Immutable values crossing the IPC connection by copy, fields written in the order declared.
// Every reader is lenient: a key holding null counts as absent, absent strings stay absent,
// numbers 0 and truth values false.

#include "core/updates/marine/MarineCoding.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonObject>
#include <QList>
#include <QVariantList>
#include <optional>

class DeviceSoftwareUpdateReleaseNote {
 public:
  static constexpr char kClassName[] = "DeviceSoftwareUpdateReleaseNote";

  DeviceSoftwareUpdateReleaseNote() = default;
  static DeviceSoftwareUpdateReleaseNote fromJson(const QJsonObject& json);

  const QString& changeLog() const { return mChangeLog; }
  const QString& version() const { return mVersion; }
  bool operator==(const DeviceSoftwareUpdateReleaseNote&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mChangeLog);
    c.codeString(s.mVersion);
  }
  CODED_RECORD_FROM_FIELDS(DeviceSoftwareUpdateReleaseNote)

 private:
  QString mChangeLog;
  QString mVersion;
};

class DeviceSoftwareUpdateDeliverable {
 public:
  static constexpr char kClassName[] = "DeviceSoftwareUpdateDeliverable";

  DeviceSoftwareUpdateDeliverable() = default;
  static DeviceSoftwareUpdateDeliverable fromJson(const QJsonObject& json);

  const QString& downloadUrl() const { return mDownloadUrl; }
  const QString& md5() const { return mMd5; }
  // Read as an unsigned 64-bit number, written as a signed 64-bit value.
  quint64 sizeInBytes() const { return mSizeInBytes; }
  bool operator==(const DeviceSoftwareUpdateDeliverable&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mDownloadUrl);
    c.codeString(s.mMd5);
    marine_coding::codeUnsignedAsSigned(c, s.mSizeInBytes);
  }
  CODED_RECORD_FROM_FIELDS(DeviceSoftwareUpdateDeliverable)

 private:
  QString mDownloadUrl;
  QString mMd5;
  quint64 mSizeInBytes = 0;
};

class DeviceSoftwareUpdateInstallation {
 public:
  static constexpr char kClassName[] = "DeviceSoftwareUpdateInstallation";

  DeviceSoftwareUpdateInstallation() = default;
  static DeviceSoftwareUpdateInstallation fromJson(const QJsonObject& json);

  bool isProductInstalled() const { return mIsProductInstalled; }
  bool isReinstall() const { return mIsReinstall; }
  const QString& path() const { return mPath; }
  const QString& fileName() const { return mFileName; }
  // Read as a signed 32-bit number.
  qint64 order() const { return mOrder; }
  const std::optional<QVariantList>& instructions() const { return mInstructions; }
  bool isRestartRequired() const { return mIsRestartRequired; }
  bool isDelta() const { return mIsDelta; }
  bool operator==(const DeviceSoftwareUpdateInstallation&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeBool(s.mIsProductInstalled);
    c.codeBool(s.mIsReinstall);
    c.codeString(s.mPath);
    c.codeString(s.mFileName);
    c.codeInt64(s.mOrder);
    marine_coding::codeOptionalArray(c, s.mInstructions);
    c.codeBool(s.mIsRestartRequired);
    c.codeBool(s.mIsDelta);
  }
  CODED_RECORD_FROM_FIELDS(DeviceSoftwareUpdateInstallation)

 private:
  bool mIsProductInstalled = false;
  bool mIsReinstall = false;
  QString mPath;
  QString mFileName;
  qint64 mOrder = 0;
  std::optional<QVariantList> mInstructions;
  bool mIsRestartRequired = false;
  bool mIsDelta = false;
};

class DeviceSoftwareUpdate {
 public:
  static constexpr char kClassName[] = "DeviceSoftwareUpdate";

  DeviceSoftwareUpdate() = default;
  static DeviceSoftwareUpdate fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const QString& productName() const { return mProductName; }
  const QString& version() const { return mVersion; }
  bool isPrimaryFirmware() const { return mIsPrimaryFirmware; }
  const QString& dataType() const { return mDataType; }
  const QString& updateDescription() const { return mUpdateDescription; }
  const QString& locale() const { return mLocale; }
  const QString& severity() const { return mSeverity; }
  const QString& eulaUrl() const { return mEulaUrl; }
  const QString& releaseState() const { return mReleaseState; }
  const QString& releaseDate() const { return mReleaseDate; }
  // Absent when the JSON array is missing or empty.
  const std::optional<QList<DeviceSoftwareUpdateReleaseNote>>& releaseNotes() const { return mReleaseNotes; }
  const DeviceSoftwareUpdateDeliverable& deliverable() const { return mDeliverable; }
  const DeviceSoftwareUpdateInstallation& installation() const { return mInstallation; }
  const std::optional<QVariantList>& deliveryRestrictions() const { return mDeliveryRestrictions; }
  bool operator==(const DeviceSoftwareUpdate&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mProductName);
    c.codeString(s.mVersion);
    c.codeBool(s.mIsPrimaryFirmware);
    c.codeString(s.mDataType);
    c.codeString(s.mUpdateDescription);
    c.codeString(s.mLocale);
    c.codeString(s.mSeverity);
    c.codeString(s.mEulaUrl);
    c.codeString(s.mReleaseState);
    c.codeString(s.mReleaseDate);
    marine_coding::codeOptionalRecordList(c, s.mReleaseNotes);
    c.codeRecord(s.mDeliverable);
    c.codeRecord(s.mInstallation);
    marine_coding::codeOptionalArray(c, s.mDeliveryRestrictions);
  }
  CODED_RECORD_FROM_FIELDS(DeviceSoftwareUpdate)

 private:
  QString mPartNumber;
  QString mProductName;
  QString mVersion;
  bool mIsPrimaryFirmware = false;
  QString mDataType;
  QString mUpdateDescription;
  QString mLocale;
  QString mSeverity;
  QString mEulaUrl;
  QString mReleaseState;
  QString mReleaseDate;
  std::optional<QList<DeviceSoftwareUpdateReleaseNote>> mReleaseNotes;
  DeviceSoftwareUpdateDeliverable mDeliverable;
  DeviceSoftwareUpdateInstallation mInstallation;
  std::optional<QVariantList> mDeliveryRestrictions;
};

class DeviceSoftwareUpdateResponse {
 public:
  static constexpr char kClassName[] = "DeviceSoftwareUpdateResponse";

  DeviceSoftwareUpdateResponse() = default;
  static DeviceSoftwareUpdateResponse fromJson(const QJsonObject& json);

  // Absent when "updates" is missing or empty.
  const std::optional<QList<DeviceSoftwareUpdate>>& deviceSoftwareUpdates() const { return mDeviceSoftwareUpdates; }
  const QString& accessLevel() const { return mAccessLevel; }
  bool operator==(const DeviceSoftwareUpdateResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    marine_coding::codeOptionalRecordList(c, s.mDeviceSoftwareUpdates);
    c.codeString(s.mAccessLevel);
  }
  CODED_RECORD_FROM_FIELDS(DeviceSoftwareUpdateResponse)

 private:
  std::optional<QList<DeviceSoftwareUpdate>> mDeviceSoftwareUpdates;
  QString mAccessLevel;
};
