#include "platform/CryptoModule.h"
#include "platform/Log.h"
#include "platform/Modules.h"

#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

[[noreturn]] void moduleFault(const QString& text) {
  DLOG_ERROR("{}", text);
  std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
  std::abort();
}

const OstrelCryptoTable* loadModule() {
  const ModuleEntry module =
      loadModuleEntry(QLatin1String(kCryptoModuleName), kCryptoModuleEntry, QStringLiteral("crypto"));
  if (!module.entry) moduleFault(module.fault);
  const OstrelCryptoTable* table = reinterpret_cast<OstrelCryptoTableEntry>(module.entry)();
  if (!table || table->version != kCryptoModuleVersion)
    moduleFault(QStringLiteral("The crypto module %1 does not fit this program").arg(module.path));
  DLOG_INFO("Loaded the crypto module {}", module.path);
  return table;
}

}  // namespace

const OstrelCryptoTable& cryptoModule() {
  static const OstrelCryptoTable* const table = loadModule();
  return *table;
}

}  // namespace platform
