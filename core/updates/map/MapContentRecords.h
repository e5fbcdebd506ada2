#pragma once
// The building blocks of the maps web service's map descriptions (universal maps, map SD cards,
// regional map sections): a file to install with its downloadable forms, a download address
// with its checksum, a file to delete from the device, a map's install options with their
// identifier, a release, a country restriction and the manifest of an install to the computer.
//
// Strings that the answer does not give are null (absent); in the equality tests an absent
// string on either side makes the records differ. Only ContentUrl's reader is strict.

#include "ipc-coder/IPCCoder.h"
#include "platform/Error.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

// Names the servers give for files on a device. A plain file name is not empty, holds no
// separator and is not "." or ".."; a safe relative path is not empty, not absolute, holds no
// backslash and no empty, "." or ".." component. Files named otherwise are never written or
// deleted.
bool isPlainFileName(const QString& name);
bool isSafeDevicePath(const QString& path);

// One downloadable form of a file.
class DeliverableOption {
 public:
  static constexpr char kClassName[] = "DeliverableOption";
  // The form whose size counts as the file's size when device space is estimated.
  static constexpr qint32 kSizedType = 1;

  DeliverableOption() = default;
  static DeliverableOption fromJson(const QJsonObject& json);

  const QString& md5() const { return mMd5; }
  quint64 sizeInBytes() const { return mSizeInBytes; }
  const QString& url() const { return mUrl; }
  qint32 type() const { return mType; }

  friend bool operator==(const DeliverableOption& a, const DeliverableOption& b);
  quint64 hash() const;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mMd5);
    c.codeUint64(s.mSizeInBytes);
    c.codeString(s.mUrl);
    c.codeInt(s.mType);
  }
  CODED_RECORD_FROM_FIELDS(DeliverableOption)

 private:
  QString mMd5;
  quint64 mSizeInBytes = 0;
  QString mUrl;
  qint32 mType = 0;
};

// One file of a map install option.
class Content {
 public:
  static constexpr char kClassName[] = "Content";

  Content() = default;
  static Content fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  // Relative to the storage root.
  const QString& fileName() const { return mFileName; }
  const QString& externalFileName() const { return mExternalFileName; }
  const QString& dataType() const { return mDataType; }
  const QList<DeliverableOption>& deliverableOptions() const { return mDeliverableOptions; }
  const QString& locale() const { return mLocale; }
  // The file name and the external file name (where given) are safe relative paths.
  bool hasSafeFileNames() const;

  friend bool operator==(const Content& a, const Content& b);
  // The exclusive or of the fields' hashes (a list hashes as its length).
  quint64 hash() const;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mFileName);
    c.codeString(s.mExternalFileName);
    c.codeString(s.mDataType);
    c.codeRecordArray(s.mDeliverableOptions);
    c.codeString(s.mLocale);
  }
  CODED_RECORD_FROM_FIELDS(Content)

 private:
  QString mPartNumber;
  QString mFileName;
  QString mExternalFileName;
  QString mDataType;
  QList<DeliverableOption> mDeliverableOptions;
  QString mLocale;
};

// One download address of a regional map section; read only from complete JSON objects.
class ContentUrl {
 public:
  static constexpr char kClassName[] = "ContentUrl";
  static constexpr qint64 kDeliverableType = 1;

  ContentUrl() = default;
  ContentUrl(qint64 type, std::optional<QUrl> url, QString md5, quint64 sizeInBytes)
      : mType(type), mUrl(std::move(url)), mMd5(std::move(md5)), mSizeInBytes(sizeInBytes) {}
  // The record, or a VastelErrorDomain 217 error naming the first thing missing; `json` absent
  // counts as a missing object.
  static std::optional<ContentUrl> fromJson(const std::optional<QJsonObject>& json, Error* error = nullptr);

  qint64 type() const { return mType; }
  const std::optional<QUrl>& url() const { return mUrl; }
  // Lower-case hexadecimal.
  const QString& md5() const { return mMd5; }
  quint64 sizeInBytes() const { return mSizeInBytes; }

  bool operator==(const ContentUrl&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt64(s.mType);
    c.codeURLString(s.mUrl);
    c.codeString(s.mMd5);
    c.codeUint64(s.mSizeInBytes);
  }
  CODED_RECORD_FROM_FIELDS(ContentUrl)

 private:
  qint64 mType = 0;
  std::optional<QUrl> mUrl;
  QString mMd5;
  quint64 mSizeInBytes = 0;
};

// One file an update deletes from the device.
class FileToRemove {
 public:
  static constexpr char kClassName[] = "FileToRemove";

  FileToRemove() = default;
  static FileToRemove fromJson(const QJsonObject& json);

  // Relative to the storage location's root.
  const QString& fileName() const { return mFileName; }
  const QString& partNumber() const { return mPartNumber; }
  quint64 sizeInBytes() const { return mSizeInBytes; }
  bool hasSafeFileName() const { return isSafeDevicePath(mFileName); }

  bool operator==(const FileToRemove&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mFileName);
    c.codeString(s.mPartNumber);
    c.codeUint64(s.mSizeInBytes);
  }
  CODED_RECORD_FROM_FIELDS(FileToRemove)

 private:
  QString mFileName;
  QString mPartNumber;
  quint64 mSizeInBytes = 0;
};

class MapInstallIdentifier {
 public:
  static constexpr char kClassName[] = "MapInstallIdentifier";

  MapInstallIdentifier() = default;
  static MapInstallIdentifier fromJson(const QJsonObject& json);

  const QString& regionPartNumber() const { return mRegionPartNumber; }
  const QString& mapImagePartNumber() const { return mMapImagePartNumber; }

  friend bool operator==(const MapInstallIdentifier& a, const MapInstallIdentifier& b);
  quint64 hash() const;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mRegionPartNumber);
    c.codeString(s.mMapImagePartNumber);
  }
  CODED_RECORD_FROM_FIELDS(MapInstallIdentifier)

 private:
  QString mRegionPartNumber;
  QString mMapImagePartNumber;
};

// One release of a map product.
class Release {
 public:
  static constexpr char kClassName[] = "Release";

  Release() = default;
  static Release fromJson(const QJsonObject& json);

  const QString& productGroupName() const { return mProductGroupName; }
  const QString& productGroupCode() const { return mProductGroupCode; }
  quint64 majorVersion() const { return mMajorVersion; }
  quint64 minorVersion() const { return mMinorVersion; }
  // The server's tags, carried unchanged.
  const QVariantList& tags() const { return mTags; }

  bool operator==(const Release&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mProductGroupName);
    c.codeString(s.mProductGroupCode);
    c.codeUint64(s.mMajorVersion);
    c.codeUint64(s.mMinorVersion);
    c.codeArray(s.mTags);
  }
  CODED_RECORD_FROM_FIELDS(Release)

 private:
  QString mProductGroupName;
  QString mProductGroupCode;
  quint64 mMajorVersion = 0;
  quint64 mMinorVersion = 0;
  QVariantList mTags;
};

// One way of installing a map (one region of it, say).
class MapInstallOption {
 public:
  static constexpr char kClassName[] = "MapInstallOption";

  MapInstallOption() = default;
  static MapInstallOption fromJson(const QJsonObject& json);

  const QString& displayName() const { return mDisplayName; }
  const MapInstallIdentifier& identifier() const { return mIdentifier; }
  const QString& previewUrl() const { return mPreviewUrl; }
  bool isPreferred() const { return mIsPreferred; }
  const QList<Content>& files() const { return mFiles; }

  // "<display name> <major>.<minor>" of the release.
  QString displayNameWithVersion(const Release& release) const;

  friend bool operator==(const MapInstallOption& a, const MapInstallOption& b);
  quint64 hash() const;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mDisplayName);
    c.codeRecord(s.mIdentifier);
    c.codeString(s.mPreviewUrl);
    c.codeBool(s.mIsPreferred);
    c.codeRecordArray(s.mFiles);
  }
  CODED_RECORD_FROM_FIELDS(MapInstallOption)

 private:
  QString mDisplayName;
  MapInstallIdentifier mIdentifier;
  QString mPreviewUrl;
  bool mIsPreferred = false;
  QList<Content> mFiles;
};

// A country restriction of a map.
class Restriction {
 public:
  static constexpr char kClassName[] = "Restriction";

  Restriction() = default;
  static Restriction fromJson(const QJsonObject& json);

  const QString& restrictionType() const { return mRestrictionType; }
  const QString& country() const { return mCountry; }

  bool operator==(const Restriction&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mRestrictionType);
    c.codeString(s.mCountry);
  }
  CODED_RECORD_FROM_FIELDS(Restriction)

 private:
  QString mRestrictionType;
  QString mCountry;
};

// The install of a map to the computer.
class ComputerInstall {
 public:
  static constexpr char kClassName[] = "ComputerInstall";

  ComputerInstall() = default;
  static ComputerInstall fromJson(const QJsonObject& json);

  const QString& manifest() const { return mManifest; }

  bool operator==(const ComputerInstall&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mManifest);
  }
  CODED_RECORD_FROM_FIELDS(ComputerInstall)

 private:
  QString mManifest;
};
