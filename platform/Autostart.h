#pragma once
// Login items as XDG autostart entries: $XDG_CONFIG_HOME/autostart/<id>.desktop. Each entry names
// its program in TryExec too, so that the desktop skips it once the program is gone (the entry
// lies in the user's folder, where removing the program's package cannot reach it).

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

class Autostart {
 public:
  static QString entryPath(const QString& id);
  // The program path of the entry's Exec line, when an entry exists.
  static std::optional<QString> programPath(const QString& id);
  // The program the desktop checks before it starts the entry (its TryExec line), when it has one.
  static std::optional<QString> tryExecPath(const QString& id);
  static bool write(const QString& id, const QString& name, const QString& program, const QStringList& arguments = {});
  static bool remove(const QString& id);
  // Quotes one argument for an Exec line of a desktop entry.
  static QString quoteArgument(const QString& argument);
};

}  // namespace platform
