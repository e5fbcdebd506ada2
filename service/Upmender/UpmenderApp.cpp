#include "service/Upmender/UpmenderApp.h"

#include "core/util/OstrelConstants.h"
#include "platform/RunningApplications.h"
#include "platform/Signature.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "service/Upmender/ImageUnpacker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVersionNumber>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace upmender {

namespace {
namespace fs = std::filesystem;

void say(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  syslog(LOG_NOTICE, "%s", bytes.constData());
  fprintf(stderr, "upmender: %s\n", bytes.constData());
  fflush(stderr);
}

fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QList<qint64> runningPrograms() {
  return platform::RunningApplications::processIds(kVastelApplicationClientBundleId) +
         platform::RunningApplications::processIds(kVastelApplicationServiceBundleId);
}

bool ownedByUs(qint64 pid) {
  struct stat info {};
  const QByteArray proc = "/proc/" + QByteArray::number(pid);
  return ::stat(proc.constData(), &info) == 0 && info.st_uid == ::getuid();
}

platform::UserDefaults& serviceDefaults() {
  return platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
}

// The installed program folder, canonical; nothing for a link, "/", the home folder or a
// folder without the user-interface program.
std::optional<QString> checkedProgramFolder(const QString& path) {
  struct stat info {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty() || canonical == QLatin1String("/") ||
      canonical == QFileInfo(QDir::homePath()).canonicalFilePath())
    return std::nullopt;
  const QFileInfo client(canonical + QStringLiteral("/bin/") + kClientProgramName);
  if (!client.isFile() || client.isSymLink()) return std::nullopt;
  return canonical;
}

// Why the program folder must not be replaced by a whole new folder, or empty when it may: a
// folder the package manager installed is updated by a package only; a folder that holds other
// programs too (a prefix such as /usr/local) would lose them.
QString whyFolderStays(const QString& folder) {
  if (QFileInfo::exists(folder + QLatin1Char('/') + QString::fromLatin1(kPackageMarkFileName)))
    return QStringLiteral("%1 was installed by the package manager; only a package updates it").arg(folder);
  const QStringList ours{kClientProgramName, kServiceProgramName, kCrashReporterProgramName, kUpdaterProgramName};
  const QFileInfoList programs =
      QDir(folder + QStringLiteral("/bin"))
          .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& program : programs) {
    // A link to one of them (another name for a program) is theirs too.
    const QString name = program.isSymLink() ? QFileInfo(program.symLinkTarget()).fileName() : program.fileName();
    if (!ours.contains(name))
      return QStringLiteral("%1 holds other programs (%2); replacing it would remove them")
          .arg(folder, program.fileName());
  }
  return {};
}

bool isUsableImageName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

// The first line of a small regular file, never through a link.
std::optional<QString> smallTextFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  char buffer[256] = {};
  const ssize_t length = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < qint64(sizeof buffer)
                             ? ::read(fd, buffer, sizeof buffer)
                             : -1;
  ::close(fd);
  if (length <= 0) return std::nullopt;
  return QString::fromUtf8(buffer, qsizetype(length)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Why the update at `source` must not be installed over the running version, or empty.
QString whyNotNewer(const QString& source) {
  const QString running = QStringLiteral(OSTREL_VERSION);
  const auto version = imageVersion(source, QFileInfo(source).fileName());
  const QVersionNumber theirs = version ? QVersionNumber::fromString(*version) : QVersionNumber();
  if (theirs.isNull()) return QStringLiteral("it tells no version");
  if (QVersionNumber::compare(theirs.normalized(), QVersionNumber::fromString(running).normalized()) <= 0)
    return QStringLiteral("its version %1 is not newer than the running version %2").arg(*version, running);
  return {};
}

void removeImage(const QString& image) {
  QFile::remove(image);
  QFile::remove(image + QStringLiteral(".sig"));
}
}  // namespace

std::optional<QString> imageVersion(const QString& path, const QString& name) {
  if (name.endsWith(QLatin1String(".deb"))) {
    const QStringList parts = name.chopped(4).split(QLatin1Char('_'));
    if (parts.size() != 3 || parts[1].isEmpty()) return std::nullopt;
    return parts[1];
  }
  return smallTextFile(path + QLatin1Char('/') + QString::fromLatin1(kVersionFileName));
}

Arguments Arguments::parse(const QStringList& arguments) {
  Arguments parsed;
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    const QString& name = arguments[i];
    std::optional<QString>* slot = name == QLatin1String("-update")    ? &parsed.update
                                   : name == QLatin1String("-current") ? &parsed.current
                                   : name == QLatin1String("-restart") ? &parsed.restart
                                                                       : nullptr;
    if (!slot) continue;
    *slot = arguments[i + 1];
    ++i;
  }
  return parsed;
}

QString makeNumberedFolder(const QString& base) {
  for (unsigned long n = 0; n < 10000; ++n) {
    const QString path = n == 0 ? base : base + QString::number(n);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) return path;
    if (errno != EEXIST) return {};
  }
  return {};
}

UpmenderApp::UpmenderApp(QStringList arguments) : mArguments(std::move(arguments)) {}

void UpmenderApp::start() {
  say(QStringLiteral("Started Upmender with args: (%1)").arg(mArguments.join(QStringLiteral(", "))));
  mStart.start();
  waitForAppsToFinish();
}

void UpmenderApp::waitForAppsToFinish() {
  const QList<qint64> running = runningPrograms();
  if (running.isEmpty()) return finish();
  if (!mTimer) {
    say(QStringLiteral("Waiting for client or service to shut down."));
    mTimer = new QTimer(this);
    mTimer->setInterval(kTickMs);
    connect(mTimer, &QTimer::timeout, this, &UpmenderApp::waitForAppsToFinish);
    mTimer->start();
    return;
  }
  if (mStart.elapsed() <= kWaitMs) return;
  if (!mTerminateSent) {
    // Programs that did not quit on their own are asked to end; only our own processes.
    for (const qint64 pid : running) {
      if (!ownedByUs(pid)) continue;
      say(QStringLiteral("Asking process %1 to terminate.").arg(pid));
      ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    mTerminateSent.emplace();
    mTerminateSent->start();
    return;
  }
  if (mTerminateSent->elapsed() <= kTerminateWaitMs) return;
  say(QStringLiteral("Client or service still running. Aborting update, nothing was changed."));
  mTimer->stop();
  QCoreApplication::exit(1);
}

void UpmenderApp::finish() {
  if (mTimer) {
    mTimer->stop();
    mTimer->deleteLater();
    mTimer = nullptr;
  }
  const Arguments args = Arguments::parse(mArguments);
  const bool installed = installUpdate(args.update, args.current, args.restart);
  QCoreApplication::exit(installed ? 0 : 1);
}

bool UpmenderApp::installUpdate(const std::optional<QString>& update, const std::optional<QString>& current,
                                const std::optional<QString>& restart) {
  if (!update || update->isEmpty()) {
    say(QStringLiteral("No update file provided. Aborting update."));
    return false;
  }
  const QString image = QFileInfo(*update).absoluteFilePath();
  say(QStringLiteral("Loading update from %1").arg(image));
  if (!isUsableImageName(QFileInfo(*update).fileName())) {
    say(QStringLiteral("Unusable image name %1. Aborting update.").arg(*update));
    return false;
  }

  // No byte of the image is unpacked before its signature holds; the same open file is then
  // unpacked, so it cannot be swapped in between.
  const int fd = ::open(QFile::encodeName(image).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say(QStringLiteral("Unable to open update image %1: %2. Aborting update.")
            .arg(image, QString::fromLocal8Bit(strerror(errno))));
    return false;
  }
  QString keyPath = serviceDefaults().stringForKey(QString::fromLatin1(kSigningKeyPathKey));
  if (keyPath.isEmpty() && current) keyPath = *current + QLatin1Char('/') + QString::fromLatin1(kSigningKeyFileName);
  QFile signatureFile(image + QStringLiteral(".sig"));
  const QByteArray signature = signatureFile.open(QIODevice::ReadOnly) ? signatureFile.read(64 * 1024) : QByteArray();
  QFile keyFile(keyPath);
  const QByteArray key = keyFile.open(QIODevice::ReadOnly) ? keyFile.read(64 * 1024) : QByteArray();
  const platform::SignatureCheck check = platform::verifyFileSignature(fd, signature, key);
  if (check != platform::SignatureCheck::Valid) {
    ::close(fd);
    say(QStringLiteral("Update image %1 failed its signature check (%2). Removing it and aborting update.")
            .arg(image, QString::fromLatin1(platform::signatureCheckText(check))));
    removeImage(image);
    return false;
  }

  const QString runtime = platform::runtimeDirectory();
  const QString mountPoint =
      runtime.isEmpty() ? QString() : makeNumberedFolder(runtime + QStringLiteral("/DodozeUpdate"));
  if (mountPoint.isEmpty()) {
    ::close(fd);
    say(QStringLiteral("Unable to mount volume for image: %1. Aborting update.").arg(image));
    return false;
  }
  bool installed = false;
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    say(QStringLiteral("Unable to mount volume for image: %1. Aborting update.").arg(image));
  } else if (Error error; !unpackImage(fd, mountPoint, &error)) {
    say(QStringLiteral("Unable to mount volume for image: %1. Aborting update. %2")
            .arg(image, error.localizedDescription()));
  } else {
    say(QStringLiteral("Mounted update volume %1").arg(mountPoint));
    installed = installFromFolder(mountPoint, current, restart);
  }
  ::close(fd);
  // The unpacked folder goes in every case.
  std::error_code ignored;
  fs::remove_all(toPath(mountPoint), ignored);
  if (QFileInfo::exists(mountPoint)) say(QStringLiteral("Failed to detach volume %1").arg(mountPoint));
  return installed;
}

bool UpmenderApp::installFromFolder(const QString& folder, const std::optional<QString>& current,
                                    const std::optional<QString>& restart) {
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  if (entries.isEmpty()) {
    say(QStringLiteral("Volume %1 is empty. Aborting update.").arg(folder));
    return false;
  }
  QString chosen;
  for (const QString& entry : entries) {
    const QString suffix = QFileInfo(entry).suffix();
    if (suffix == QLatin1String("app") || suffix == QLatin1String("deb")) {
      chosen = entry;
      break;
    }
  }
  if (chosen.isEmpty()) {
    say(QStringLiteral("Volume %1 did not contain an update file. Aborting update.").arg(folder));
    return false;
  }
  const QString source = folder + QLatin1Char('/') + chosen;
  const QFileInfo sourceInfo(source);
  if (const QString why = whyNotNewer(source); !why.isEmpty()) {
    say(QStringLiteral("The update %1 is refused: %2. Aborting update.").arg(chosen, why));
    return false;
  }

  if (sourceInfo.suffix() == QLatin1String("deb")) {
    if (!sourceInfo.isFile() || sourceInfo.isSymLink()) {
      say(QStringLiteral("Volume %1 did not contain an update file. Aborting update.").arg(folder));
      return false;
    }
    QString command = serviceDefaults().stringForKey(QString::fromLatin1(kInstallerCommandKey));
    if (command.isEmpty()) command = QString::fromLatin1(kDefaultInstallerCommand);
    QStringList argv = QProcess::splitCommand(command);
    if (argv.isEmpty()) return false;
    const QString program = argv.takeFirst();
    argv.append(sourceInfo.absoluteFilePath());
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(program, argv);
    installer.waitForFinished(-1);
    return installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 0;
  }

  if (!sourceInfo.isDir() || sourceInfo.isSymLink()) {
    say(QStringLiteral("Volume %1 did not contain an update file. Aborting update.").arg(folder));
    return false;
  }
  if (Error error; !linksStayInside(source, &error)) {
    say(QStringLiteral("The update %1 is refused: %2. Aborting update.").arg(chosen, error.localizedDescription()));
    return false;
  }
  if (!current || current->isEmpty()) {
    say(QStringLiteral("No destination provided to copy the app. Aborting update"));
    return false;
  }
  const auto installedFolder = checkedProgramFolder(*current);
  if (!installedFolder) {
    say(QStringLiteral("Invalid destination: %1. Aborting update.").arg(*current));
    return false;
  }
  if (const QString why = whyFolderStays(*installedFolder); !why.isEmpty()) {
    say(QStringLiteral("The update is a program folder, but %1. Aborting update.").arg(why));
    return false;
  }
  QString newFolder;
  if (!replaceProgramFolder(source, *installedFolder, &newFolder)) return false;
  say(QStringLiteral("Successfully copied update to %1").arg(newFolder));
  restartProgram(newFolder, restart);
  return true;
}

bool UpmenderApp::replaceProgramFolder(const QString& source, const QString& current, QString* installed) {
  const QFileInfo currentInfo(current);
  const QString parent = currentInfo.absolutePath();
  const QString name = QFileInfo(source).fileName();
  const QString destination = parent + QLatin1Char('/') + name;
  const QString pid = QString::number(QCoreApplication::applicationPid());
  // The new folder is copied beside the old one, so both renames stay on one file system.
  const QString staging = parent + QStringLiteral("/.") + name + QStringLiteral(".upmender-new-") + pid;
  const QString backup =
      parent + QStringLiteral("/.") + currentInfo.fileName() + QStringLiteral(".upmender-backup-") + pid;
  std::error_code error;
  fs::remove_all(toPath(staging), error);
  error.clear();
  // The unpacked folder moves over when it lies on the same file system; else it is copied.
  if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(staging).constData()) != 0) {
    if (errno == EXDEV)
      fs::copy(toPath(source), toPath(staging), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    else error = std::error_code(errno, std::generic_category());
  }
  if (error) {
    say(QStringLiteral("Unable to copy update %1 to %2. Aborting update with error: %3")
            .arg(source, parent, QString::fromStdString(error.message())));
    fs::remove_all(toPath(staging), error);
    return false;
  }
  if (::rename(QFile::encodeName(current).constData(), QFile::encodeName(backup).constData()) != 0) {
    say(QStringLiteral("Unable to remove file at update destination: %1. Aborting update with error: %2")
            .arg(current, QString::fromLocal8Bit(strerror(errno))));
    fs::remove_all(toPath(staging), error);
    return false;
  }
  if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(destination).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(strerror(errno));
    // The old program folder goes back where it was.
    if (::rename(QFile::encodeName(backup).constData(), QFile::encodeName(current).constData()) != 0)
      say(QStringLiteral("Unable to put %1 back; it is kept at %2").arg(current, backup));
    say(QStringLiteral("Unable to copy update %1 to %2. Aborting update with error: %3")
            .arg(source, destination, reason));
    fs::remove_all(toPath(staging), error);
    return false;
  }
  fs::remove_all(toPath(backup), error);
  if (error)
    say(QStringLiteral("Unable to remove the old program folder %1: %2")
            .arg(backup, QString::fromStdString(error.message())));
  *installed = destination;
  return true;
}

void UpmenderApp::restartProgram(const QString& folder, const std::optional<QString>& restart) {
  QString program;
  if (restart == QStringLiteral("client")) {
    program = folder + QStringLiteral("/bin/") + kClientProgramName;
  } else if (restart == QStringLiteral("service")) {
    program = folder + QStringLiteral("/bin/") + kServiceProgramName;
    if (!QFileInfo(program).isFile()) {
      say(QStringLiteral("No service found to restart. Exiting without restart."));
      return;
    }
  } else {
    say(QStringLiteral("Unknown restart type given: %1. Exiting without restart.").arg(restart.value_or(QString())));
    return;
  }
  if (!QProcess::startDetached(program, {}, folder))
    say(QStringLiteral("Failed to restart: %1. Quitting.").arg(program));
}

}  // namespace upmender
