#pragma once
// The updater program: waits until neither the user-interface program nor the service runs,
// checks the update image's signature with the pinned public key, unpacks it into a private
// runtime folder and either hands a ".deb" to the installer command or swaps the installed
// program folder for the image's one (rolling back on failure), then restarts a program. A
// folder is swapped only when it holds nothing but this system's programs and was not installed
// by the package manager. The image must be of a newer version than this program's own: a
// program folder says its version in share/dodoze-ostrel/version.txt, a package in its name
// ("dodoze-ostrel_<version>_<architecture>.deb"), both signed with the image; and every link of a
// program folder must lead to a place inside it, resolved against the unpacked tree.
//
// Command line: -update <image> -current <installed program folder> -restart client|service.
// Settings (the service's user defaults): "AppUpdateSigningKeyPath" (default: the installed
// folder's share/dodoze-ostrel/app-update-signing-key.pem) and "AppUpdateInstallerCommand"
// (default "pkexec /usr/bin/apt-get install -y"; the package's absolute path is appended).
//
// Everything runs on the main thread; child processes are awaited synchronously.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <optional>

namespace upmender {

inline constexpr const char kSigningKeyPathKey[] = "AppUpdateSigningKeyPath";
inline constexpr const char kInstallerCommandKey[] = "AppUpdateInstallerCommand";
inline constexpr const char kDefaultInstallerCommand[] = "pkexec /usr/bin/apt-get install -y";
inline constexpr const char kSigningKeyFileName[] = "share/dodoze-ostrel/app-update-signing-key.pem";
// Present in a program folder the package manager installed (the Debian package carries it): an
// update then comes as a package for the installer command, never as a folder that replaces the
// package's files.
inline constexpr const char kPackageMarkFileName[] = "share/dodoze-ostrel/installed-by-package-manager";
// The version of a program folder, written by the build.
inline constexpr const char kVersionFileName[] = "share/dodoze-ostrel/version.txt";

// The version an update of `name` in the image at `path` brings (see above); nothing when it
// tells none.
std::optional<QString> imageVersion(const QString& path, const QString& name);

struct Arguments {
  std::optional<QString> update;
  std::optional<QString> current;
  std::optional<QString> restart;
  static Arguments parse(const QStringList& arguments);
};

// "<folder>", then "<folder>1", "<folder>2", ...: the first that does not exist, made 0700;
// empty when none could be made.
QString makeNumberedFolder(const QString& base);

class UpmenderApp : public QObject {
  Q_OBJECT

 public:
  // The wait: a check every half second; after 10 s the programs still running are asked to
  // terminate, and 5 s later the update is given up.
  static constexpr int kTickMs = 500;
  static constexpr qint64 kWaitMs = 10000;
  static constexpr qint64 kTerminateWaitMs = 5000;

  explicit UpmenderApp(QStringList arguments);

  // Logs the arguments and begins to wait; the application exits when the attempt is over
  // (status 0 when the update was installed).
  void start();

  bool installUpdate(const std::optional<QString>& update, const std::optional<QString>& current,
                     const std::optional<QString>& restart);

 private:
  void waitForAppsToFinish();
  void finish();
  bool installFromFolder(const QString& folder, const std::optional<QString>& current,
                         const std::optional<QString>& restart);
  bool replaceProgramFolder(const QString& source, const QString& current, QString* installed);
  void restartProgram(const QString& folder, const std::optional<QString>& restart);

  QStringList mArguments;
  QElapsedTimer mStart;
  std::optional<QElapsedTimer> mTerminateSent;
  QTimer* mTimer = nullptr;
};

}  // namespace upmender
