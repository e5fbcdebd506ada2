#include "client/UI/Util/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace file_chooser {

QString startFolder(QStandardPaths::StandardLocation kind) {
  const QString folder = QStandardPaths::writableLocation(kind);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return QDir(folder).absolutePath();
  return QDir::homePath();
}

std::unique_ptr<QFileDialog> make(QWidget* parent, const QString& title, QStandardPaths::StandardLocation kind) {
  return std::make_unique<QFileDialog>(parent, title, startFolder(kind));
}

}  // namespace file_chooser
