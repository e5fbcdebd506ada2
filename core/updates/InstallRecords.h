#pragma once
// Small records of the update features: install options offered to the user, files to
// transfer, files the fitness web service queued for a device, files a sync could not transfer
// and the details of a web-install manifest.

#include "core/updates/FirmwareUpdate.h"
#include "core/updates/UpdateKeys.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// Install types of install options and map install configurations.
inline constexpr qint32 kInstallTypeImpossible = 0;
inline constexpr qint32 kInstallTypeInternalOnly = 1;
inline constexpr qint32 kInstallTypeInternalWithPermission = 2;
inline constexpr qint32 kInstallTypeInternalIfFilesRemoved = 3;
inline constexpr qint32 kInstallTypeInternalWithSD = 4;
inline constexpr qint32 kInstallTypeInternalWithSDNotifyUser = 5;
inline constexpr qint32 kInstallTypeNeedsLargerSD = 7;
inline constexpr qint32 kInstallTypeNeedsSD = 8;
inline constexpr qint32 kInstallTypeChooseSmallerRegion = 11;

// One way of placing content on a device's storage.
class ImmutableInstallOption {
 public:
  static constexpr char kClassName[] = "ImmutableInstallOption";

  ImmutableInstallOption() = default;
  ImmutableInstallOption(qint32 type, quint64 availableInternalSpace, quint64 requiredSdSpace,
                         quint64 availableSdSpace = 0)
      : mInstallType(type),
        mAvailableInternalSpace(availableInternalSpace),
        mRequiredSdSpace(requiredSdSpace),
        mAvailableSdSpace(availableSdSpace) {}
  static ImmutableInstallOption withTotalInternalSpace(qint32 type, quint64 totalInternalSpace);
  static ImmutableInstallOption withLanguagePackUpdates(qint32 type, const QList<LanguagePackUpdate>& packs);
  // Type 11 with the regions to choose from.
  static ImmutableInstallOption withAvailableRegions(const QVariantList& regions);
  // Type, available internal space, required and available SD space of any option; nothing else.
  template <typename Option>
  static ImmutableInstallOption wrapping(const Option& option) {
    return ImmutableInstallOption(option.installType(), option.availableInternalSpace(), option.requiredSdSpace(),
                                  option.availableSdSpace());
  }

  qint32 installType() const { return mInstallType; }
  quint64 requiredSdSpace() const { return mRequiredSdSpace; }
  quint64 availableSdSpace() const { return mAvailableSdSpace; }
  quint64 availableInternalSpace() const { return mAvailableInternalSpace; }
  const QList<LanguagePackUpdate>& languagePackUpdates() const { return mLanguagePackUpdates; }
  const QVariantList& availableRegions() const { return mAvailableRegions; }
  quint64 totalInternalSpace() const { return mTotalInternalSpace; }

  bool operator==(const ImmutableInstallOption&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt(s.mInstallType);
    c.codeUint64(s.mAvailableInternalSpace);
    c.codeUint64(s.mRequiredSdSpace);
    c.codeRecordArray(s.mLanguagePackUpdates);
    c.codeUint64(s.mAvailableSdSpace);
    c.codeArray(s.mAvailableRegions);
    c.codeUint64(s.mTotalInternalSpace);
  }
  CODED_RECORD_FROM_FIELDS(ImmutableInstallOption)

 private:
  qint32 mInstallType = kInstallTypeImpossible;
  quint64 mAvailableInternalSpace = 0;
  quint64 mRequiredSdSpace = 0;
  QList<LanguagePackUpdate> mLanguagePackUpdates;
  quint64 mAvailableSdSpace = 0;
  QVariantList mAvailableRegions;
  quint64 mTotalInternalSpace = 0;
};

// One file to place on a device or the computer: a source file or bytes, and a destination.
class ImmutableTransferObject {
 public:
  static constexpr char kClassName[] = "ImmutableTransferObject";

  ImmutableTransferObject() = default;
  static ImmutableTransferObject withSourcePath(const QString& sourcePath, const QString& destinationPath);
  static ImmutableTransferObject withData(const QByteArray& data, const QString& destinationPath);

  const QString& sourcePath() const { return mSourcePath; }
  const QByteArray& sourceData() const { return mSourceData; }
  const QString& destinationPath() const { return mDestinationPath; }

  bool operator==(const ImmutableTransferObject&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mSourcePath);
    c.codeData(s.mSourceData);
    c.codeString(s.mDestinationPath);
  }
  CODED_RECORD_FROM_FIELDS(ImmutableTransferObject)

 private:
  QString mSourcePath;
  QByteArray mSourceData;
  QString mDestinationPath;
};

// A file the fitness web service queued for a device, as an update group keeps it.
class SyncUpdate {
 public:
  static constexpr char kClassName[] = "SyncUpdate";

  SyncUpdate() = default;
  SyncUpdate(GenericUpdateKey key, QString displayName, QStringList displayDescription, std::optional<QUrl> eulaUrl,
             QString deviceXmlDataType, quint64 messageID);

  const GenericUpdateKey& updateKey() const { return mUpdateKey; }
  const QString& displayName() const { return mDisplayName; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  const QString& deviceXmlDataType() const { return mDeviceXmlDataType; }
  quint64 messageID() const { return mMessageID; }
  QString description() const { return mDisplayName; }

  // A display label the user-interface program attaches; neither coded nor copied.
  const QString& type() const { return mType; }
  void setType(const QString& type) { mType = type; }
  // A copy holds the coded fields only.
  SyncUpdate copy() const;

  // Equality over the coded fields.
  friend bool operator==(const SyncUpdate& a, const SyncUpdate& b) {
    return a.mUpdateKey == b.mUpdateKey && a.mDisplayName == b.mDisplayName &&
           a.mDisplayDescription == b.mDisplayDescription && a.mEulaUrl == b.mEulaUrl &&
           a.mDeviceXmlDataType == b.mDeviceXmlDataType && a.mMessageID == b.mMessageID;
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mUpdateKey);
    c.codeString(s.mDisplayName);
    c.codeStringArray(s.mDisplayDescription);
    c.codeURLString(s.mEulaUrl);
    c.codeString(s.mDeviceXmlDataType);
    c.codeUnsignedInteger(s.mMessageID);
  }
  CODED_RECORD_FROM_FIELDS(SyncUpdate)

 private:
  GenericUpdateKey mUpdateKey;
  QString mDisplayName;
  QStringList mDisplayDescription;
  std::optional<QUrl> mEulaUrl;
  QString mDeviceXmlDataType;
  quint64 mMessageID = 0;
  QString mType;
};

// A file a sync could not transfer; the sync operations put a list of them into their error's
// information under "FailedFileInfos". Sent by value.
struct FailedFileInfo {
  static constexpr char kClassName[] = "FailedFileInfo";

  QString file;
  QString message;
  QString dataType;
  bool isActivityAckFailure = false;

  bool operator==(const FailedFileInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.file);
    c.codeString(s.message);
    c.codeString(s.dataType);
    c.codeBool(s.isActivityAckFailure);
  }
  CODED_RECORD_FROM_FIELDS(FailedFileInfo)
};
inline constexpr char kFailedFileInfosKey[] = "FailedFileInfos";

// What a web-install manifest offers. Sent by value.
class WebInstallManifestDetails {
 public:
  static constexpr char kClassName[] = "WebInstallManifestDetails";

  WebInstallManifestDetails() = default;
  explicit WebInstallManifestDetails(const QJsonObject& json);

  const std::optional<QUrl>& mapUpdateEndpoint() const { return mMapUpdateEndpoint; }
  const std::optional<QUrl>& dlcEndpoint() const { return mDlcEndpoint; }
  const std::optional<QUrl>& iconSourceURL() const { return mIconSourceURL; }
  const std::optional<QUrl>& sourceURL() const { return mSourceURL; }
  const QString& sourceName() const { return mSourceName; }
  const std::optional<QUrl>& supportURL() const { return mSupportURL; }
  quint64 contentSource() const { return mContentSource; }
  const QString& updateName() const { return mUpdateName; }

  bool hasMapEndpoints() const { return mMapUpdateEndpoint.has_value(); }
  bool hasDLCEndpoint() const { return mDlcEndpoint.has_value(); }
  bool hasSourceDetails() const { return !mSourceName.isEmpty() && mSourceURL && mSupportURL; }
  // 0 or 1 when the value reads as that integer (numbers and numeric strings), else 0.
  static quint64 contentSourceFromObject(const QJsonValue& value);

  bool operator==(const WebInstallManifestDetails&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeURLString(s.mMapUpdateEndpoint);
    c.codeURLString(s.mDlcEndpoint);
    c.codeURLString(s.mIconSourceURL);
    c.codeURLString(s.mSourceURL);
    c.codeString(s.mSourceName);
    c.codeURLString(s.mSupportURL);
    c.codeUint64(s.mContentSource);
    c.codeString(s.mUpdateName);
  }
  CODED_RECORD_FROM_FIELDS(WebInstallManifestDetails)

 private:
  std::optional<QUrl> mMapUpdateEndpoint;
  std::optional<QUrl> mDlcEndpoint;
  std::optional<QUrl> mIconSourceURL;
  std::optional<QUrl> mSourceURL;
  QString mSourceName;
  std::optional<QUrl> mSupportURL;
  quint64 mContentSource = 0;
  QString mUpdateName;
};
