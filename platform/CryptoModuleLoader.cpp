#include "platform/Bundle.h"
#include "platform/CryptoModule.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace platform {

namespace {

// Beside the programs' folder (bin/, and libexec/dodoze-ostrel/ of an install; bin/, tests/ and
// bench/ of a build folder), then the installed folder. Never a folder named at build time: an
// installed program must not run code from wherever it was built.
QStringList moduleCandidates() {
  const QString name = QLatin1String(kCryptoModuleName);
  const QString programs = Bundle::executableFolder();
  return {QDir::cleanPath(programs + QStringLiteral("/../lib/dodoze-ostrel/modules/") + name),
          QDir::cleanPath(programs + QStringLiteral("/../../lib/dodoze-ostrel/modules/") + name),
          QStringLiteral(OSTREL_INSTALLED_MODULE_DIR "/") + name};
}

[[noreturn]] void moduleFault(const QString& text) {
  DLOG_ERROR("{}", text);
  std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
  std::abort();
}

const OstrelCryptoTable* loadModule() {
  const QStringList candidates = moduleCandidates();
  for (const QString& path : candidates) {
    if (!QFileInfo(path).isFile()) continue;
    // Every symbol is bound now, so a module that does not fit fails here. It is never closed.
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* reason = ::dlerror();
      moduleFault(QStringLiteral("The crypto module %1 could not be loaded: %2")
                      .arg(path, QString::fromLocal8Bit(reason ? reason : "no reason given")));
    }
    const auto entry = reinterpret_cast<OstrelCryptoTableEntry>(::dlsym(module, kCryptoModuleEntry));
    const OstrelCryptoTable* table = entry ? entry() : nullptr;
    if (!table || table->version != kCryptoModuleVersion)
      moduleFault(QStringLiteral("The crypto module %1 does not fit this program").arg(path));
    DLOG_INFO("Loaded the crypto module {}", path);
    return table;
  }
  moduleFault(
      QStringLiteral("The crypto module is missing (looked for %1)").arg(candidates.join(QStringLiteral(", "))));
}

}  // namespace

const OstrelCryptoTable& cryptoModule() {
  static const OstrelCryptoTable* const table = loadModule();
  return *table;
}

}  // namespace platform
