#pragma once
// The service's map update records: the shared map update, content, additional content and
// computer install with the data only the service needs (download hosts, deliverable files,
// manifests, the device files and part numbers an update removes), and the reading of the map
// download details answer into them.
//
// Each of them is written over the connection as its shared base class, so the user-interface
// program receives the plain records. Contents and the computer update are held by shared
// pointers to these subclasses; copies of an update share them.

#include "core/Shared/Query/ServerUtil.h"
#include "core/updates/map/MapContentRecords.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "service/pellamService/updates/MutableFileInfo.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class MutableMapUpdateEx;

// Padding reserved per deliverable file, and for contents known only by their manifest.
inline constexpr quint64 kMapFilePadding = 32768;
inline constexpr quint64 kLargeManifestPadding = 1048576;
inline constexpr quint64 kLargeManifestSize = 104857600;

// One further file of a map region, with where to download it from.
class AdditionalContentEx : public AdditionalContent {
 public:
  AdditionalContentEx() = default;
  // Nothing when the object gives no download path, part number or content type. The content
  // key is a fresh random identifier.
  static std::shared_ptr<AdditionalContentEx> fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const QString& partNumberToReplace() const { return mPartNumberToReplace; }
  const QString& locale() const { return mLocale; }
  // The address of the deliverable as the answer gives it, resolved against a download host.
  const QString& deliverablePathOnHost() const { return mDeliverablePathOnHost; }
  const QString& deliverableMd5() const { return mDeliverableMd5; }

  void setPartNumber(const QString& v) { mPartNumber = v; }

 private:
  QString mPartNumber;
  QString mPartNumberToReplace;
  QString mLocale;
  QString mDeliverablePathOnHost;
  QString mDeliverableMd5;
};

// One installable map region with its deliverable files or manifest.
class MapContentEx : public MapContent {
 public:
  MapContentEx() = default;
  // One "DeliverableContent" object; nothing when it has neither a manifest nor a deliverable
  // file, or when a deliverable's file name is not a plain file name. `device` (may be
  // none) decides the type of extra contents and names the unit in log lines.
  static std::shared_ptr<MapContentEx> fromJson(const QJsonObject& json, const UnitDescription* device,
                                                const QString& parentPartNumber);

  const QString& partNumberToReplace() const { return mPartNumberToReplace; }
  const QString& contentType() const { return mContentType; }
  const QString& parentPartNumber() const { return mParentPartNumber; }
  const std::optional<QUrl>& manifestUrl() const { return mManifestUrl; }
  const QList<std::shared_ptr<MutableFileInfo>>& deliverableFiles() const { return mDeliverableFiles; }
  // The additional content as the service's records.
  QList<std::shared_ptr<AdditionalContentEx>> additionalContentEx() const;

 private:
  QString mPartNumberToReplace;
  QString mContentType;
  QString mParentPartNumber;
  std::optional<QUrl> mManifestUrl;
  QList<std::shared_ptr<MutableFileInfo>> mDeliverableFiles;
};

// The install of a map release to the computer.
class ComputerMapUpdateEx : public ComputerMapUpdate {
 public:
  ComputerMapUpdateEx() = default;
  // Nothing when the summary has no version or the answer lacks the download hosts.
  static std::shared_ptr<ComputerMapUpdateEx> computerUpdate(const GeneralMapUpdateInfo& info,
                                                             const QJsonObject& details);

  const std::optional<QUrl>& manifestURL() const { return mManifestURL; }
  const QUrl& downloadHost() const { return mDownloadHost; }
  const QList<QUrl>& failoverDownloadHosts() const { return mFailoverDownloadHosts; }
  const QString& productKey() const { return mProductKey; }
  const QString& partNumber() const { return mPartNumber; }
  qint32 mapUpdateType() const { return mMapUpdateType; }

 private:
  std::optional<QUrl> mManifestURL;
  QUrl mDownloadHost;
  QList<QUrl> mFailoverDownloadHosts;
  QString mProductKey;
  QString mPartNumber;
  qint32 mMapUpdateType = 0;
};

class MapUpdateEx : public MapUpdate {
 public:
  MapUpdateEx() = default;

  // The map update of one download details answer ("DownloadDetails") and the summary it was
  // asked for; `device` (may be none) tells reinstalls apart. Nothing when the summary has no
  // version, the answer names no usable download hosts, or a name the update would create or
  // delete on the device is not a plain file name.
  static std::optional<MapUpdateEx> mapUpdate(const QJsonObject& details, const GeneralMapUpdateInfo& info,
                                              const UnitDescription* device);

  const QStringList& filesToRemove() const { return mFilesToRemove; }
  const QStringList& partNumbersToRemove() const { return mPartNumbersToRemove; }
  const QUrl& backgroundDownloadHost() const { return mBackgroundDownloadHost; }
  const QUrl& foregroundDownloadHost() const { return mForegroundDownloadHost; }
  const QList<QUrl>& failoverDownloadHosts() const { return mFailoverDownloadHosts; }

  // The contents as the service's records (every content of a MapUpdateEx is one).
  QList<std::shared_ptr<MapContentEx>> contentsEx() const;
  std::shared_ptr<MapContentEx> recommendedContentEx() const;
  std::shared_ptr<ComputerMapUpdateEx> computerUpdateEx() const;

  // An immutable copy with every field.
  MapUpdateEx copy() const { return MapUpdateEx(*this); }
  // A changeable copy (defined with the mutable record).
  MutableMapUpdateEx mutableCopy() const;

 protected:
  QStringList mFilesToRemove;
  QStringList mPartNumbersToRemove;
  QUrl mBackgroundDownloadHost;
  QUrl mForegroundDownloadHost;
  QList<QUrl> mFailoverDownloadHosts;
};

// Lets update groups and user-info values hold the service's map records as untyped objects:
// each is written as its shared base class. Called with the shared record registration.
void registerServiceMapRecordClasses();
