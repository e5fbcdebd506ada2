#pragma once
// Device software offered for a device: one software file (FirmwareUpdate) and all files of
// one language (LanguagePackUpdate). The service builds them through their mutable forms, which
// are written as the immutable classes.

#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <optional>

// Severities of software files.
inline constexpr qint32 kSeverityUnspecified = 0;
inline constexpr qint32 kSeverityCritical = 1;
inline constexpr qint32 kSeverityRecommended = 2;
inline constexpr qint32 kSeverityOptional = 3;
// The data type that marks device sounds.
inline constexpr char kHuntingAudioDataType[] = "HuntingAudio";

class FirmwareUpdate {
 public:
  static constexpr char kClassName[] = "FirmwareUpdate";

  FirmwareUpdate() = default;

  // The update and download fields.
  const FirmwareUpdateKey& updateKey() const { return mUpdateKey; }
  const QString& displayName() const { return mDisplayName; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  quint64 size() const { return mSize; }
  bool requiresRestart() const { return mRequiresRestart; }
  qint32 severity() const { return mSeverity; }
  const QString& relativePath() const { return mRelativePath; }
  const std::optional<QUrl>& URL() const { return mURL; }
  const QString& MD5() const { return mMD5; }
  const QString& locale() const { return mLocale; }
  bool isPrimaryFirmware() const { return mIsPrimaryFirmware; }
  bool isReinstall() const { return mIsReinstall; }
  const QString& dataType() const { return mDataType; }
  const QString& downloadID() const { return mDownloadID; }
  qint64 installationOrder() const { return mInstallationOrder; }

  bool isRecommended() const { return mSeverity == kSeverityCritical || mSeverity == kSeverityRecommended; }
  // A multi-line text for logs.
  QString description() const;

  bool operator==(const FirmwareUpdate&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mUpdateKey);
    c.codeString(s.mDisplayName);
    c.codeStringArray(s.mDisplayDescription);
    c.codeURLString(s.mEulaUrl);
    c.codeUint64(s.mSize);
    c.codeBool(s.mRequiresRestart);
    c.codeInt(s.mSeverity);
    c.codeString(s.mRelativePath);
    c.codeURLString(s.mURL);
    c.codeString(s.mMD5);
    c.codeString(s.mLocale);
    c.codeBool(s.mIsPrimaryFirmware);
    c.codeBool(s.mIsReinstall);
    c.codeString(s.mDataType);
    c.codeString(s.mDownloadID);
    c.codeInt64(s.mInstallationOrder);
  }
  CODED_RECORD_FROM_FIELDS(FirmwareUpdate)

 protected:
  FirmwareUpdateKey mUpdateKey;
  QString mDisplayName;
  QStringList mDisplayDescription;
  std::optional<QUrl> mEulaUrl;
  quint64 mSize = 0;
  bool mRequiresRestart = false;
  qint32 mSeverity = kSeverityUnspecified;
  QString mRelativePath;
  std::optional<QUrl> mURL;
  QString mMD5;
  QString mLocale;
  bool mIsPrimaryFirmware = false;
  bool mIsReinstall = false;
  QString mDataType;
  QString mDownloadID;
  qint64 mInstallationOrder = 0;
};

// The order of software files installed in one run: primary software first, then files that
// need a restart, then severity 1, 2, 3 with 0 last, then ascending installation order.
bool firmwareUpdateInstallsBefore(const FirmwareUpdate& a, const FirmwareUpdate& b);

class MutableFirmwareUpdate : public FirmwareUpdate {
 public:
  explicit MutableFirmwareUpdate(FirmwareUpdateKey key) { mUpdateKey = std::move(key); }

  void setUpdateKey(const FirmwareUpdateKey& v) { mUpdateKey = v; }
  void setDisplayName(const QString& v) { mDisplayName = v; }
  void setDisplayDescription(const QStringList& v) { mDisplayDescription = v; }
  void setEulaUrl(const std::optional<QUrl>& v) { mEulaUrl = v; }
  void setSize(quint64 v) { mSize = v; }
  void setRequiresRestart(bool v) { mRequiresRestart = v; }
  void setSeverity(qint32 v) { mSeverity = v; }
  void setRelativePath(const QString& v) { mRelativePath = v; }
  void setURL(const std::optional<QUrl>& v) { mURL = v; }
  void setMD5(const QString& v) { mMD5 = v; }
  void setLocale(const QString& v) { mLocale = v; }
  void setIsPrimaryFirmware(bool v) { mIsPrimaryFirmware = v; }
  void setIsReinstall(bool v) { mIsReinstall = v; }
  void setDataType(const QString& v) { mDataType = v; }
  void setDownloadID(const QString& v) { mDownloadID = v; }
  void setInstallationOrder(qint64 v) { mInstallationOrder = v; }
};

// All files of one language. Every field has a setter; the collections are values, so a copy
// never changes with its source.
class LanguagePackUpdate {
 public:
  static constexpr char kClassName[] = "LanguagePackUpdate";

  LanguagePackUpdate() = default;

  const QString& displayName() const { return mDisplayName; }
  void setDisplayName(const QString& v) { mDisplayName = v; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  void setDisplayDescription(const QStringList& v) { mDisplayDescription = v; }
  const LanguagePackUpdateKey& updateKey() const { return mUpdateKey; }
  void setUpdateKey(const LanguagePackUpdateKey& v) { mUpdateKey = v; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  void setEulaUrl(const std::optional<QUrl>& v) { mEulaUrl = v; }
  quint64 languagePackSize() const { return mLanguagePackSize; }
  void setLanguagePackSize(quint64 v) { mLanguagePackSize = v; }
  const QString& localeCode() const { return mLocaleCode; }
  void setLocaleCode(const QString& v) { mLocaleCode = v; }
  // Map content items of this locale (records of the map features).
  const QVariantList& mapUpdates() const { return mMapUpdates; }
  void setMapUpdates(const QVariantList& v) { mMapUpdates = v; }
  const QList<FirmwareUpdate>& firmwareUpdates() const { return mFirmwareUpdates; }
  void setFirmwareUpdates(const QList<FirmwareUpdate>& v) { mFirmwareUpdates = v; }
  const QSet<QUrl>& eulaUrls() const { return mEulaUrls; }
  void setEulaUrls(const QSet<QUrl>& v) { mEulaUrls = v; }
  bool hasASRContent() const { return mHasASRContent; }
  void setHasASRContent(bool v) { mHasASRContent = v; }

  bool operator==(const LanguagePackUpdate&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static LanguagePackUpdate initWithCoder(Decoder& decoder);

 protected:
  QString mDisplayName;
  QStringList mDisplayDescription;
  LanguagePackUpdateKey mUpdateKey;
  std::optional<QUrl> mEulaUrl;
  quint64 mLanguagePackSize = 0;
  QString mLocaleCode;
  QVariantList mMapUpdates;
  QList<FirmwareUpdate> mFirmwareUpdates;
  QSet<QUrl> mEulaUrls;
  bool mHasASRContent = false;
};

class MutableLanguagePackUpdate : public LanguagePackUpdate {
 public:
  MutableLanguagePackUpdate() = default;
  // A pack for one locale code: key and code set, named by the code's friendly name.
  explicit MutableLanguagePackUpdate(const QString& localeCode);

  // Appends a software file, adding its size and its licence link.
  void addFirmwareUpdate(const FirmwareUpdate& update);

  // Appends one additional-content file of a map update (a record derived from
  // AdditionalContent that has a partNumber()): the pack's map content list gets it as a plain
  // AdditionalContent (what crosses the connection) and additionalContents() the record itself;
  // adds its size and the update's licence link, remembers the update under the file's part
  // number (a later file of the same number replaces it) and notes speech-recognition content.
  template <typename Content>
  requires std::derived_from<Content, AdditionalContent>
  void addMapUpdateAdditionalContent(const Content& content, std::shared_ptr<const MapUpdate> update) {
    auto record = std::make_shared<const Content>(content);
    appendMapContent(record, content.partNumber(), std::move(update));
  }

  // The additional-content records as they were added (the service's records, with their
  // download data), in the order of mapUpdates().
  const QList<std::shared_ptr<const AdditionalContent>>& additionalContents() const { return mAdditionalContents; }

  // Part number of each additional-content file to the map update it came from (its download
  // host is the update's). Never leaves the service.
  const QHash<QString, std::shared_ptr<const MapUpdate>>& additionalContentPartNumberToMapUpdate() const {
    return mAdditionalContentPartNumberToMapUpdate;
  }
  void setAdditionalContentPartNumberToMapUpdate(const QHash<QString, std::shared_ptr<const MapUpdate>>& v) {
    mAdditionalContentPartNumberToMapUpdate = v;
  }

  // Content types of speech-recognition data (compared with case).
  static bool isSpeechRecognitionContentType(const QString& contentType);

 private:
  void appendMapContent(std::shared_ptr<const AdditionalContent> content, const QString& partNumber,
                        std::shared_ptr<const MapUpdate> update);

  QList<std::shared_ptr<const AdditionalContent>> mAdditionalContents;
  QHash<QString, std::shared_ptr<const MapUpdate>> mAdditionalContentPartNumberToMapUpdate;
};
