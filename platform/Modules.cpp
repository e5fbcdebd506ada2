#include "platform/Modules.h"

#include "platform/Bundle.h"

#include <QDir>

namespace platform {

QStringList moduleCandidates(const QString& name) {
  const QString programs = Bundle::executableFolder();
  return {QDir::cleanPath(programs + QStringLiteral("/../lib/dodoze-ostrel/modules/") + name),
          QDir::cleanPath(programs + QStringLiteral("/../../lib/dodoze-ostrel/modules/") + name),
          QStringLiteral(OSTREL_INSTALLED_MODULE_DIR "/") + name};
}

}  // namespace platform
