#include "platform/CryptoModule.h"
#include "platform/Log.h"
#include "platform/Modules.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace platform {

namespace {

[[noreturn]] void moduleFault(const QString& text) {
  DLOG_ERROR("{}", text);
  std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
  std::abort();
}

const OstrelCryptoTable* loadModule() {
  const QStringList candidates = moduleCandidates(QLatin1String(kCryptoModuleName));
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
