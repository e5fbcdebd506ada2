#pragma once
// The program's file choosers. Each starts in the user's folder for the kind of file it asks for
// (the music folder for sounds...), else in the home folder: never in the folder the program
// happened to be started from.

#include <QStandardPaths>
#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace file_chooser {

// The user's folder for files of `kind` where it exists, else the home folder.
QString startFolder(QStandardPaths::StandardLocation kind);
// A chooser titled `title` over `parent`, starting in startFolder(kind); its mode and filters are
// the caller's.
std::unique_ptr<QFileDialog> make(QWidget* parent, const QString& title, QStandardPaths::StandardLocation kind);

}  // namespace file_chooser
