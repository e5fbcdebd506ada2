#include "client/Util/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>

namespace {
QByteArray readSmall(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(4096);
}
}  // namespace

QList<RunningProgram> ProcessTable::programsNamed(const QStringList& names) const {
  QList<RunningProgram> found;
  if (names.isEmpty()) return found;
  const QDir root(mRoot);
  for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isNumber = false;
    const qint64 pid = entry.toLongLong(&isNumber);
    if (!isNumber || pid <= 0) continue;
    const QByteArray commandLine = readSmall(root.filePath(entry + QStringLiteral("/cmdline")));
    QString name;
    if (!commandLine.isEmpty())
      name = QFileInfo(QString::fromLocal8Bit(commandLine.left(commandLine.indexOf('\0')))).fileName();
    if (name.isEmpty())
      name = QString::fromLocal8Bit(readSmall(root.filePath(entry + QStringLiteral("/comm")))).trimmed();
    if (names.contains(name)) found.append({pid, name});
  }
  std::sort(found.begin(), found.end(), [](const RunningProgram& a, const RunningProgram& b) { return a.pid < b.pid; });
  return found;
}

QList<RunningProgram> ProcessTable::programsHoldingOpen(const QStringList& paths) const {
  QList<RunningProgram> found;
  if (paths.isEmpty()) return found;
  const QDir root(mRoot);
  for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isNumber = false;
    const qint64 pid = entry.toLongLong(&isNumber);
    if (!isNumber || pid <= 0) continue;
    // Processes of other users cannot be looked into; they are no concern of this program.
    const QDir descriptors(root.filePath(entry + QStringLiteral("/fd")));
    bool holds = false;
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      if (paths.contains(QFile::symLinkTarget(descriptors.filePath(fd)))) {
        holds = true;
        break;
      }
    }
    if (!holds) continue;
    QString name = QString::fromLocal8Bit(readSmall(root.filePath(entry + QStringLiteral("/comm")))).trimmed();
    found.append({pid, name});
  }
  std::sort(found.begin(), found.end(), [](const RunningProgram& a, const RunningProgram& b) { return a.pid < b.pid; });
  return found;
}

bool ProcessTable::terminate(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0; }
