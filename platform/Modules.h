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

}  // namespace platform
