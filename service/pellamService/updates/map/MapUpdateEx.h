#pragma once
// The service's map update records: the shared map update and computer install with the data
// only the service needs (download hosts, the computer install's manifest, the device files and
// part numbers an update removes), and the reading of the map download details answer into them.
//
// Each of them is written over the connection as its shared base class, so the user-interface
// program receives the plain records. Contents and the computer update are held by shared
// pointers to the service's subclasses (MapContentEx.h); copies of an update share them.
//
// What the servers name is checked before an update is offered: the files it creates or deletes
// on the device are plain file names, its key names one folder of the map cache, and everything
// it downloads comes from https (plain http only from a loopback host, as the local simulator).

#include "service/pellamService/updates/map/MapContentEx.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class MutableMapUpdateEx;

// The install of a map release to the computer. Made only by its reader.
class ComputerMapUpdateEx : public ComputerMapUpdate {
 public:
  // Nothing when the summary has no version or the answer lacks usable download hosts. The
  // download host is the foreground host, else the background one.
  static std::shared_ptr<ComputerMapUpdateEx> computerUpdate(const GeneralMapUpdateInfo& info,
                                                             const QJsonObject& details);

  const std::optional<QUrl>& manifestURL() const { return mManifestURL; }
  const QUrl& downloadHost() const { return mDownloadHost; }
  const QList<QUrl>& failoverDownloadHosts() const { return mFailoverDownloadHosts; }
  const QString& productKey() const { return mProductKey; }
  const QString& partNumber() const { return mPartNumber; }
  qint32 mapUpdateType() const { return mMapUpdateType; }

  void setManifestURL(const std::optional<QUrl>& v) { mManifestURL = v; }
  void setDownloadHost(const QUrl& v) { mDownloadHost = v; }
  void setFailoverDownloadHosts(const QList<QUrl>& v) { mFailoverDownloadHosts = v; }
  void setProductKey(const QString& v) { mProductKey = v; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  void setMapUpdateType(qint32 v) { mMapUpdateType = v; }

 private:
  ComputerMapUpdateEx() = default;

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
  // asked for; `device` (may be none) tells reinstalls apart and decides the type of extra
  // contents. Nothing when the summary has no version, the answer names no usable download
  // hosts, or what the update would create, delete or download is refused (above; logged).
  static std::optional<MapUpdateEx> mapUpdate(const QJsonObject& details, const GeneralMapUpdateInfo& info,
                                              const UnitDescription* device);
  // The size of the installed content the update replaces: the first region whose own or
  // smaller regions' "ContentToReplace" names a size above 0 gives it (depth first); 0 when none.
  static qint64 getReplacementContentSize(const QJsonObject& details);
  static qint64 getReplacementContentSizeOfSmallerContent(const QJsonObject& content);

  const QStringList& filesToRemove() const { return mFilesToRemove; }
  const QStringList& partNumbersToRemove() const { return mPartNumbersToRemove; }
  const QUrl& backgroundDownloadHost() const { return mBackgroundDownloadHost; }
  const QUrl& foregroundDownloadHost() const { return mForegroundDownloadHost; }
  const QList<QUrl>& failoverDownloadHosts() const { return mFailoverDownloadHosts; }

  // The contents as the service's records (every content of a MapUpdateEx is one).
  QList<MapContentExPtr> contentsEx() const;
  MapContentExPtr rootContentEx() const;
  // The first recommended content, else the root content; its part number (null without one).
  MapContentExPtr recommendedContentEx() const;
  QString recommendedContentPartNumber() const;
  std::shared_ptr<ComputerMapUpdateEx> computerUpdateEx() const;

  // Records the region the device already has: the update becomes a reinstall and that region
  // the recommended one (the root region: none is marked; a smaller region of the root: only it
  // among the root's smaller regions). The contents are replaced by re-marked copies, so other
  // holders of the old contents keep their marks.
  void setInstalledPartNumber(const QString& partNumber);
  void clearRecommendedContent();

  // An immutable copy with every field.
  MapUpdateEx copy() const;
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
// each is written as its shared base class. The service's start-up calls it before its IPC server
// is made.
void registerServiceMapRecordClasses();
