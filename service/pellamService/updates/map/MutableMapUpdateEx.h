#pragma once
// The changeable form of the service's map update record. The update state store works on such
// a copy to turn an installed update into a reinstall and to mark the installed region as the
// recommended one; the transform rules of map planning rewrite an update for one device on one.
// The install types are set with the base record's setMapInstallTypes.

#include "service/pellamService/updates/map/MapUpdateEx.h"

class MutableMapUpdateEx : public MapUpdateEx {
 public:
  MutableMapUpdateEx() = default;

  void setFilesToRemove(const QStringList& v) { mFilesToRemove = v; }
  void setPartNumbersToRemove(const QStringList& v) { mPartNumbersToRemove = v; }
  void setBackgroundDownloadHost(const QUrl& v) { mBackgroundDownloadHost = v; }
  void setForegroundDownloadHost(const QUrl& v) { mForegroundDownloadHost = v; }
  void setFailoverDownloadHosts(const QList<QUrl>& v) { mFailoverDownloadHosts = v; }

  // Sets or clears the reinstall bit of the install types; other bits stay.
  void setIsReinstall(bool reinstall);

  // Copies every field but the update name, which a mutable copy does not carry. Lists are
  // copied; their elements (contents, computer update) are shared.
  static MutableMapUpdateEx fromMapUpdate(const MapUpdateEx& source);
};
