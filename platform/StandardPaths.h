#pragma once
// The per-user folders of the XDG base directory layout.

#include <QString>

namespace platform {

// $XDG_DATA_HOME (usually ~/.local/share): the application-support folder.
QString applicationSupportDirectory();
// $XDG_CACHE_HOME (usually ~/.cache).
QString cachesDirectory();
// $XDG_CONFIG_HOME (usually ~/.config).
QString configDirectory();
// The folder for temporary files.
QString temporaryDirectory();
// $XDG_RUNTIME_DIR, a folder only the user can enter; when it is unset, a folder of our own
// under the temporary folder, created with mode 0700 and refused when someone else owns it.
// Empty when no safe folder can be had.
QString runtimeDirectory();
// The user's home folder.
QString homeDirectory();
// Expands a leading "~" to the home folder.
QString expandTilde(const QString& path);

}  // namespace platform
