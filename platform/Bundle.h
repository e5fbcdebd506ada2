#pragma once
// A program's identity and resources: identifier, versions, the folder it runs from and its
// strings tables.
//
// On Linux the programs of the system are installed side by side in one folder (bin/), their
// helper programs in ../libexec/dodoze-ostrel and their shared data in ../share/dodoze-ostrel. A strings table is a
// file
// "<table>.strings" in "<lang>.lproj" of the resources folder, holding lines of the form
//     "key" = "value";
// Lookups try the user's languages, then English.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

namespace platform {

class Bundle {
 public:
  Bundle(QString path, QString identifier, QString shortVersion, QString version);

  // The running program; programs call setMain() first thing in main().
  static Bundle& main();
  // `path` is the folder the program runs from (its executable's folder when empty).
  static void setMain(const QString& identifier, const QString& shortVersion, const QString& version,
                      const QString& path = {});
  // Folder of the running program's executable.
  static QString executableFolder();
  // A helper program of the system (the crash reporter, the updater) as seen from the programs'
  // folder `programFolder`: installed, it lies in ../libexec/dodoze-ostrel; in a build folder
  // beside the programs.
  static QString helperProgramPath(const QString& programFolder, const QString& name);

  const QString& bundlePath() const { return mPath; }
  const QString& bundleIdentifier() const { return mIdentifier; }
  const QString& shortVersionString() const { return mShortVersion; }
  const QString& bundleVersion() const { return mVersion; }
  QString resourcePath() const;
  void setResourcePath(const QString& path);

  // The text for `key` in `table` ("Localizable" when empty); when missing, `value` if it is
  // not empty, else the key itself.
  QString localizedString(const QString& key, const QString& value = {}, const QString& table = {}) const;
  // Reads `table` now, so that later lookups find it read (a program reads a large table on
  // another thread while it starts).
  void readTable(const QString& table) const;

  // Parses the text of a strings table; malformed lines are skipped.
  static QHash<QString, QString> parseStrings(const QString& text);

 private:
  const QHash<QString, QString>& table(const QString& name) const;

  QString mPath;
  QString mIdentifier;
  QString mShortVersion;
  QString mVersion;
  QString mResourcePath;
  mutable std::mutex mMutex;
  mutable QHash<QString, QHash<QString, QString>> mTables;
};

}  // namespace platform
