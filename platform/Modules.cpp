#include "platform/Modules.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace platform {

QStringList moduleCandidates(const QString& name) {
  const QString programs = Bundle::executableFolder();
  return {QDir::cleanPath(programs + QStringLiteral("/../lib/dodoze-ostrel/modules/") + name),
          QDir::cleanPath(programs + QStringLiteral("/../../lib/dodoze-ostrel/modules/") + name),
          QStringLiteral(OSTREL_INSTALLED_MODULE_DIR "/") + name};
}

ModuleEntry loadModuleEntry(const QString& name, const char* entry, const QString& what) {
  const QStringList candidates = moduleCandidates(name);
  for (const QString& path : candidates) {
    if (!QFileInfo(path).isFile()) continue;
    ModuleEntry out;
    out.path = path;
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    out.entry = module ? ::dlsym(module, entry) : nullptr;
    if (!out.entry) {
      const char* reason = ::dlerror();
      out.fault = QStringLiteral("The %1 module %2 could not be loaded: %3")
                      .arg(what, path, QString::fromLocal8Bit(reason ? reason : "no entry point"));
    }
    return out;
  }
  ModuleEntry out;
  out.fault =
      QStringLiteral("The %1 module is missing (looked for %2)").arg(what, candidates.join(QStringLiteral(", ")));
  return out;
}

}  // namespace platform
