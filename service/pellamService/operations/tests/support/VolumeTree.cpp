#include "service/pellamService/operations/tests/support/VolumeTree.h"

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace devicefiles {

VolumeTree treeOf(const QString& root) {
  VolumeTree tree;
  const QDir base(root);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    TreeEntry entry;
    if (info.isSymLink()) {
      entry.kind = TreeEntry::Kind::Link;
      entry.md5 = QFile::encodeName(info.symLinkTarget());
    } else if (info.isDir()) {
      entry.kind = TreeEntry::Kind::Folder;
    } else {
      entry.size = info.size();
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&file);
        entry.md5 = hash.result().toHex();
      } else {
        entry.md5 = "unreadable";
      }
    }
    tree.insert(base.relativeFilePath(path), entry);
  }
  return tree;
}

QStringList changedPaths(const VolumeTree& before, const VolumeTree& after) {
  QStringList out;
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    const auto now = after.constFind(it.key());
    if (now == after.cend() || !(*now == *it)) out.append(it.key());
  }
  for (auto it = after.cbegin(); it != after.cend(); ++it) {
    if (!before.contains(it.key())) out.append(it.key());
  }
  out.sort();
  return out;
}

QString describe(const VolumeTree& tree, const QStringList& paths) {
  QStringList lines;
  for (const QString& path : paths) {
    const auto it = tree.constFind(path);
    if (it == tree.cend()) {
      lines.append(path + QStringLiteral(" (none)"));
    } else if (it->kind == TreeEntry::Kind::Folder) {
      lines.append(path + QStringLiteral("/"));
    } else if (it->kind == TreeEntry::Kind::Link) {
      lines.append(path + QStringLiteral(" -> ") + QFile::decodeName(it->md5));
    } else {
      lines.append(QStringLiteral("%1 %2 %3").arg(path).arg(it->size).arg(QString::fromLatin1(it->md5)));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

bool isUnfinishedWrite(const QString& path) {
  static const QRegularExpression pattern(
      QStringLiteral("(^|/)\\.[^/]+\\.([0-9a-f]{16}\\.part|[A-Za-z0-9]{6}\\.tmp)$"));
  return pattern.match(path).hasMatch();
}

bool isNamed(const QString& path, const QStringList& patterns) {
  for (const QString& pattern : patterns) {
    if (pattern == QLatin1String("**")) return true;
    if (pattern.endsWith(QLatin1Char('/'))) {
      if (path.startsWith(pattern) || path == pattern.chopped(1) || pattern.startsWith(path + QLatin1Char('/')))
        return true;
      continue;
    }
    const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern));
    if (glob.match(path).hasMatch() || pattern.startsWith(path + QLatin1Char('/'))) return true;
  }
  return false;
}

VolumeCut::VolumeCut(QString volume, int at, std::function<void()> gone, bool failsAfter)
    : mVolume(QDir::cleanPath(std::move(volume)) + QLatin1Char('/')),
      mAt(at),
      mGone(std::move(gone)),
      mFailsAfter(failsAfter) {
  setVolumeFaultHookForTesting(
      [this](VolumeStep step, const QString& path) { return failure(path, step != VolumeStep::Discard); });
  platform::WholeFile::setFaultHookForTesting(
      [this](platform::WholeFile::Step, const QString& path, const QString&) { return failure(path, true); });
}

VolumeCut::~VolumeCut() {
  setVolumeFaultHookForTesting({});
  platform::WholeFile::setFaultHookForTesting({});
}

int VolumeCut::step(const QString& path) { return failure(mVolume + path, true); }

int VolumeCut::failure(const QString& path, bool counts) {
  if (!QDir::cleanPath(path).startsWith(mVolume)) return 0;
  std::function<void()> gone;
  {
    std::lock_guard lock(mMutex);
    if (mHappened.load()) return mFailsAfter ? EIO : 0;
    if (!counts) return 0;
    const int n = ++mSteps;
    if (mAt == 0 || n < mAt) return 0;
    mHappened = true;
    gone = mGone;
  }
  if (gone) gone();
  return mFailsAfter ? EIO : 0;
}

}  // namespace devicefiles
