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
// $XDG_RUNTIME_DIR, a folder only the user can enter; when it is unset (or not private), the
// folder "dodoze-runtime" of our own in the user's cache folder, created with mode 0700. Empty,
// after logging, when that folder is not private: another owner, a link, or a mode open to others.
QString runtimeDirectory();
// Points $XDG_RUNTIME_DIR at the runtime folder above when it is unset or not private, so Qt
// and the programs we start use the same folder instead of making one of their own. Call before
// the application object exists. False when no private runtime folder can be had.
bool shareRuntimeDirectory();
// The user's home folder.
QString homeDirectory();
// Expands a leading "~" to the home folder.
QString expandTilde(const QString& path);

}  // namespace platform
