#pragma once
// The changeable form of the service's map update record. The update state store works on such
// a copy to turn an installed update into a reinstall and to mark the installed region as the
// recommended one.

#include "service/pellamService/updates/map/MapUpdateEx.h"

class MutableMapUpdateEx : public MapUpdateEx {
 public:
  MutableMapUpdateEx() = default;

  void setUpdateName(const QString& v) { mUpdateName = v; }
  void setDisplayName(const QString& v) { mDisplayName = v; }
  void setDisplayVersion(const QString& v) { mDisplayVersion = v; }
  void setDisplayDescription(const QStringList& v) { mDisplayDescription = v; }
  void setUpdateKey(const AnyUpdateKey& v) { mUpdateKey = v; }
  void setEulaUrl(const QUrl& v) { mEulaUrl = v; }
  void setContents(const QVariantList& v) { mContents = v; }
  void setComputerUpdate(const QVariant& v) { mComputerUpdate = v; }
  void setProductKey(const QString& v) { mProductKey = v; }
  void setIsAutoStartAllowed(bool v) { mIsAutoStartAllowed = v; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  void setMapUpdateType(qint32 v) { mMapUpdateType = v; }
  void setMapInstallTypes(quint64 v) { mMapInstallTypes = v; }
  void setTotalContentSize(quint64 v) { mTotalContentSize = v; }
  void setTotalFilesToRemoveSize(quint64 v) { mTotalFilesToRemoveSize = v; }
  void setFilesToRemove(const QStringList& v) { mFilesToRemove = v; }
  void setPartNumbersToRemove(const QStringList& v) { mPartNumbersToRemove = v; }
  void setBackgroundDownloadHost(const QUrl& v) { mBackgroundDownloadHost = v; }
  void setForegroundDownloadHost(const QUrl& v) { mForegroundDownloadHost = v; }
  void setFailoverDownloadHosts(const QList<QUrl>& v) { mFailoverDownloadHosts = v; }

  // Sets or clears the reinstall bit of the install types; other bits stay.
  void setIsReinstall(bool reinstall);

  // Copies every field but the update name, which a mutable copy does not carry. Arrays are
  // copied; their elements are shared.
  static MutableMapUpdateEx fromMapUpdate(const MapUpdateEx& source);
};
