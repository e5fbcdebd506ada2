#include "platform/Autostart.h"

#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace platform {

QString Autostart::entryPath(const QString& id) {
  return configDirectory() + QStringLiteral("/autostart/") + id + QStringLiteral(".desktop");
}

QString Autostart::quoteArgument(const QString& argument) {
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool needs = argument.isEmpty();
  for (QChar c : argument) needs = needs || kReserved.contains(c);
  if (!needs) return argument;
  QString out = QStringLiteral("\"");
  for (QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
    }
    out += c;
  }
  out += QLatin1Char('"');
  // The desktop-entry format escapes backslashes once more in string values.
  out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  return out;
}

namespace {
// The first argument of an Exec line, unquoted.
QString firstArgument(QString exec) {
  exec.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  exec = exec.trimmed();
  if (!exec.startsWith(QLatin1Char('"'))) return exec.section(QLatin1Char(' '), 0, 0);
  QString out;
  for (int i = 1; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
      out += exec.at(++i);
    } else if (c == QLatin1Char('"')) {
      break;
    } else {
      out += c;
    }
  }
  return out;
}

// The value of the entry's line `key=`, as written.
std::optional<QString> entryValue(const QString& id, QLatin1String key) {
  QFile f(Autostart::entryPath(id));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith(key) && line.mid(key.size()).startsWith(QLatin1Char('='))) return line.mid(key.size() + 1);
  }
  return std::nullopt;
}

// A string value of a desktop entry escapes its backslashes.
QString stringValue(QString text) { return text.replace(QLatin1String("\\"), QLatin1String("\\\\")); }
}  // namespace

std::optional<QString> Autostart::programPath(const QString& id) {
  const auto exec = entryValue(id, QLatin1String("Exec"));
  if (!exec) return std::nullopt;
  return firstArgument(*exec);
}

std::optional<QString> Autostart::tryExecPath(const QString& id) {
  auto value = entryValue(id, QLatin1String("TryExec"));
  if (value) value->replace(QLatin1String("\\\\"), QLatin1String("\\"));
  return value;
}

bool Autostart::write(const QString& id, const QString& name, const QString& program, const QStringList& arguments) {
  const QString path = entryPath(id);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QStringList exec{quoteArgument(program)};
  for (const QString& a : arguments) exec << quoteArgument(a);
  QString entry;
  QTextStream out(&entry);
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=" << name << "\n"
      << "TryExec=" << stringValue(program) << "\n"
      << "Exec=" << exec.join(QLatin1Char(' ')) << "\n"
      << "Terminal=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
  out.flush();
  if (Error error; !WholeFile::write(path, entry.toUtf8(), &error)) {
    DLOG_WARN("Cannot write the autostart entry {}: {}", path, error.localizedDescription());
    return false;
  }
  return true;
}

bool Autostart::remove(const QString& id) {
  const QString path = entryPath(id);
  return !QFileInfo::exists(path) || QFile::remove(path);
}

}  // namespace platform
