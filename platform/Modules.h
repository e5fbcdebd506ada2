#pragma once
// The programs' modules: shared libraries in lib/dodoze-ostrel/modules that a program loads the
// first time it needs what they hold (the crypto module, the eject module), so that a program
// that never needs them loads none of their libraries.

#include <QString>
#include <QStringList>

namespace platform {

// Where the module `name` may lie, in the order to look: beside the programs' folder (bin/, and
// libexec/dodoze-ostrel/ of an install; bin/, tests/ and bench/ of a build folder), then the
// installed folder. Never a folder named at build time: an installed program must not run code
// from wherever it was built.
QStringList moduleCandidates(const QString& name);

// The entry point `entry` of the module `name`, from the first of its candidates that is a file,
// loaded with every symbol bound now (a module that does not fit fails here) and never closed.
// Null when there is none: `fault` then says why, as "The <what> module ...".
struct ModuleEntry {
  void* entry = nullptr;
  QString path{};   // the module loaded
  QString fault{};  // why there is no entry point
};
ModuleEntry loadModuleEntry(const QString& name, const char* entry, const QString& what);

}  // namespace platform
