#pragma once
// Where both programs keep their files: everything lives under the user's application-support
// folder, in the maker folder "Dodoze" and the product folder "Dodoze/Ostrel".

#include <QString>

class NonVol {
 public:
  static QString legacyAppSupportPath();  // the maker folder
  static QString kinexaUploadsPath();
  static QString kessetAppDevicePath();
  static QString appSupportPath();  // the product folder
  static QString deviceCachePath();
  static QString deviceCachePath(quint32 unitId);
  static QString deviceBackupPath(quint32 unitId);
  static QString appUpdatePath();
  static QString mapCachePath();
  static QString customSoundsDirectory();
  static QString analyticCachePath();
  static QString overridesPath();
  static QString customSoundsPath();
  static QString accountCachePath();
  static QString firmwareCachePath();
  static QString contentCachePath();
  static QString mediaCachePath();
  static QString brindleCachePath();
  static QString chartsCachePath();
  static QString logsPath();

  // Makes sure a folder is there: an item that is not a folder is removed first.
  static void ensureFolder(const QString& path);

 private:
  struct Layout;
  static const Layout& layout();
};
