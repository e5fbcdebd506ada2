#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace platform {

namespace {
std::mutex gMainMutex;
std::unique_ptr<Bundle>& mainSlot() {
  static std::unique_ptr<Bundle> slot;
  return slot;
}

// The folder set with setResourcePath(), else the first shared data folder that exists: the
// one beside the bundle's (installed, or the build tree's bin/), the user's and the system's
// data folders, the installed folder and the build tree's. A program copied elsewhere finds its
// texts that way too.
QString resourceFolder(const QString& chosen, const QString& bundlePath) {
  if (!chosen.isEmpty()) return chosen;
  const QString beside = QDir::cleanPath(bundlePath + QStringLiteral("/../share/dodoze-ostrel"));
  QStringList candidates{beside};
  const QString home = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
  candidates << home + QStringLiteral("/dodoze-ostrel");
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    candidates << dir + QStringLiteral("/dodoze-ostrel");
  candidates << QStringLiteral(OSTREL_INSTALLED_SHARE_DIR) << QStringLiteral(OSTREL_BUILD_SHARE_DIR);
  for (const QString& folder : candidates)
    if (QFileInfo(folder + QStringLiteral("/en.lproj")).isDir()) return folder;
  return beside;
}
}  // namespace

Bundle::Bundle(QString path, QString identifier, QString shortVersion, QString version)
    : mPath(std::move(path)),
      mIdentifier(std::move(identifier)),
      mShortVersion(std::move(shortVersion)),
      mVersion(std::move(version)) {}

QString Bundle::executableFolder() {
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

QString Bundle::helperProgramPath(const QString& programFolder, const QString& name) {
  const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../libexec/dodoze-ostrel/") + name);
  if (QFileInfo(installed).isExecutable()) return installed;
  return QDir::cleanPath(programFolder + QLatin1Char('/') + name);
}

Bundle& Bundle::main() {
  std::lock_guard lock(gMainMutex);
  auto& slot = mainSlot();
  if (!slot) {
    slot = std::make_unique<Bundle>(executableFolder(), QCoreApplication::applicationName(),
                                    QCoreApplication::applicationVersion(), QCoreApplication::applicationVersion());
  }
  return *slot;
}

void Bundle::setMain(const QString& identifier, const QString& shortVersion, const QString& version,
                     const QString& path) {
  std::lock_guard lock(gMainMutex);
  mainSlot() = std::make_unique<Bundle>(path.isEmpty() ? executableFolder() : path, identifier, shortVersion, version);
}

QString Bundle::resourcePath() const {
  std::lock_guard lock(mMutex);
  return resourceFolder(mResourcePath, mPath);
}

void Bundle::setResourcePath(const QString& path) {
  std::lock_guard lock(mMutex);
  mResourcePath = path;
  mTables.clear();
}

QHash<QString, QString> Bundle::parseStrings(const QString& text) {
  QHash<QString, QString> out;
  // Reads "quoted" tokens with the usual escapes; skips comments.
  int i = 0;
  const int n = int(text.size());
  auto skipSpaceAndComments = [&] {
    for (;;) {
      while (i < n && text.at(i).isSpace()) ++i;
      if (i + 1 < n && text.at(i) == QLatin1Char('/') && text.at(i + 1) == QLatin1Char('/')) {
        while (i < n && text.at(i) != QLatin1Char('\n')) ++i;
      } else if (i + 1 < n && text.at(i) == QLatin1Char('/') && text.at(i + 1) == QLatin1Char('*')) {
        const int end = int(text.indexOf(QLatin1String("*/"), i + 2));
        i = end < 0 ? n : end + 2;
      } else {
        return;
      }
    }
  };
  auto readQuoted = [&](QString& token) {
    if (i >= n || text.at(i) != QLatin1Char('"')) return false;
    ++i;
    // Most tokens have no escape: one copy up to the closing quote.
    const qsizetype close = text.indexOf(QLatin1Char('"'), i);
    if (close >= 0) {
      const QStringView plain = QStringView(text).mid(i, close - i);
      if (!plain.contains(QLatin1Char('\\'))) {
        token = plain.toString();
        i = int(close) + 1;
        return true;
      }
    }
    token.clear();
    while (i < n && text.at(i) != QLatin1Char('"')) {
      QChar c = text.at(i++);
      if (c == QLatin1Char('\\') && i < n) {
        const QChar e = text.at(i++);
        if (e == QLatin1Char('n')) c = QLatin1Char('\n');
        else if (e == QLatin1Char('t')) c = QLatin1Char('\t');
        else c = e;
      }
      token += c;
    }
    if (i >= n) return false;
    ++i;
    return true;
  };
  while (i < n) {
    skipSpaceAndComments();
    if (i >= n) break;
    QString key, value;
    const int start = i;
    bool ok = readQuoted(key);
    if (ok) {
      skipSpaceAndComments();
      ok = i < n && text.at(i) == QLatin1Char('=');
      if (ok) {
        ++i;
        skipSpaceAndComments();
        ok = readQuoted(value);
      }
    }
    if (ok) out.insert(key, value);
    // Continue after the next ';' (or the line) whatever happened.
    const int semi = int(text.indexOf(QLatin1Char(';'), i));
    const int nl = int(text.indexOf(QLatin1Char('\n'), i));
    int next = semi >= 0 ? semi + 1 : (nl >= 0 ? nl + 1 : n);
    if (!ok && nl >= 0 && (semi < 0 || nl < semi)) next = nl + 1;
    i = std::max(next, start + 1);
  }
  return out;
}

const QHash<QString, QString>& Bundle::table(const QString& name) const {
  auto it = mTables.find(name);
  if (it != mTables.end()) return *it;
  QHash<QString, QString> merged;
  QStringList languages;
  for (const QString& l : QLocale().uiLanguages()) {
    languages << QString(l).replace(QLatin1Char('-'), QLatin1Char('_')) << l.section(QLatin1Char('-'), 0, 0);
  }
  languages << QStringLiteral("en") << QStringLiteral("Base");
  // A language named twice is read once, at its first (most preferred) place.
  languages.removeDuplicates();
  // Earlier languages win: insert the fallbacks first and let the preferred ones replace.
  const QString resources = resourceFolder(mResourcePath, mPath);
  for (auto l = languages.crbegin(); l != languages.crend(); ++l) {
    QFile f(resources + QLatin1Char('/') + *l + QStringLiteral(".lproj/") + name + QStringLiteral(".strings"));
    if (!f.open(QIODevice::ReadOnly)) continue;
    auto parsed = parseStrings(QString::fromUtf8(f.readAll()));
    if (merged.isEmpty()) {
      merged = std::move(parsed);
      continue;
    }
    for (auto p = parsed.cbegin(); p != parsed.cend(); ++p) merged.insert(p.key(), p.value());
  }
  return *mTables.insert(name, std::move(merged));
}

void Bundle::readTable(const QString& tableName) const {
  std::lock_guard lock(mMutex);
  table(tableName.isEmpty() ? QStringLiteral("Localizable") : tableName);
}

QString Bundle::localizedString(const QString& key, const QString& value, const QString& tableName) const {
  std::lock_guard lock(mMutex);
  const auto& t = table(tableName.isEmpty() ? QStringLiteral("Localizable") : tableName);
  auto it = t.constFind(key);
  if (it != t.constEnd()) return *it;
  return value.isEmpty() ? key : value;
}

}  // namespace platform
