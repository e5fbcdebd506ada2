#include "client/UI/MusicManagement/MediaPlayer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace media_player {

namespace {

QString run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(3000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(1000);
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The default player's .desktop file, or empty.
QString defaultPlayerDesktopFile() {
  const QString id = run(QStringLiteral("xdg-mime"),
                         {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("audio/mpeg")});
  // One desktop file id, never a path.
  if (id.isEmpty() || !id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')) ||
      id.contains(QLatin1Char('\n')))
    return {};
  return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

QString desktopName(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) return {};
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (inEntry && line.startsWith(QLatin1String("Name="))) return line.mid(5).trimmed();
  }
  return {};
}

QString musicFolder() {
  const QString xdg = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  return xdg.isEmpty() ? QDir::homePath() : xdg;
}

}  // namespace

QString defaultPlayerName() {
  const QString path = defaultPlayerDesktopFile();
  return path.isEmpty() ? QString() : desktopName(path);
}

bool openMediaPlayer() {
  const QString path = defaultPlayerDesktopFile();
  if (!path.isEmpty() && QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), path})) return true;
  if (QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("open"), musicFolder()})) return true;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(musicFolder()));
}

}  // namespace media_player
