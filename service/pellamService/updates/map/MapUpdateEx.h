#pragma once
// The service's map update record: the fields of a map update and the ones only the service
// needs (hosts to download from, device files and part numbers the update removes).
//
// This is the smallest form the mutable record needs: plain fields with their accessors. The
// shared base record of both programs and the reading of the map web service's answer belong
// to the map-update feature and extend this record. Map contents and the computer-install form
// are held as untyped objects (as update groups hold map records), so copies share them.

#include "core/updates/UpdateKey.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

inline constexpr quint64 kMapInstallTypeInstall = 1;
inline constexpr quint64 kMapInstallTypeReinstall = 2;

class MutableMapUpdateEx;

class MapUpdateEx {
 public:
  MapUpdateEx() = default;
  virtual ~MapUpdateEx() = default;
  MapUpdateEx(const MapUpdateEx&) = default;
  MapUpdateEx& operator=(const MapUpdateEx&) = default;

  const QString& updateName() const { return mUpdateName; }
  const QString& displayName() const { return mDisplayName; }
  const QString& displayVersion() const { return mDisplayVersion; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  const AnyUpdateKey& updateKey() const { return mUpdateKey; }
  const QUrl& eulaUrl() const { return mEulaUrl; }
  const QVariantList& contents() const { return mContents; }
  const QVariant& computerUpdate() const { return mComputerUpdate; }
  const QString& productKey() const { return mProductKey; }
  bool isAutoStartAllowed() const { return mIsAutoStartAllowed; }
  const QString& partNumber() const { return mPartNumber; }
  qint32 mapUpdateType() const { return mMapUpdateType; }
  quint64 mapInstallTypes() const { return mMapInstallTypes; }
  quint64 totalContentSize() const { return mTotalContentSize; }
  quint64 totalFilesToRemoveSize() const { return mTotalFilesToRemoveSize; }
  const QStringList& filesToRemove() const { return mFilesToRemove; }
  const QStringList& partNumbersToRemove() const { return mPartNumbersToRemove; }
  const QUrl& backgroundDownloadHost() const { return mBackgroundDownloadHost; }
  const QUrl& foregroundDownloadHost() const { return mForegroundDownloadHost; }
  const QList<QUrl>& failoverDownloadHosts() const { return mFailoverDownloadHosts; }

  bool isReinstall() const { return (mapInstallTypes() & kMapInstallTypeReinstall) != 0; }

  // An immutable copy with every field.
  MapUpdateEx copy() const { return MapUpdateEx(*this); }
  // A changeable copy (defined with the mutable record).
  MutableMapUpdateEx mutableCopy() const;

 protected:
  QString mUpdateName;
  QString mDisplayName;
  QString mDisplayVersion;
  QStringList mDisplayDescription;
  AnyUpdateKey mUpdateKey;
  QUrl mEulaUrl;
  QVariantList mContents;
  QVariant mComputerUpdate;
  QString mProductKey;
  bool mIsAutoStartAllowed = false;
  QString mPartNumber;
  qint32 mMapUpdateType = 0;
  quint64 mMapInstallTypes = 0;
  quint64 mTotalContentSize = 0;
  quint64 mTotalFilesToRemoveSize = 0;
  QStringList mFilesToRemove;
  QStringList mPartNumbersToRemove;
  QUrl mBackgroundDownloadHost;
  QUrl mForegroundDownloadHost;
  QList<QUrl> mFailoverDownloadHosts;
};
