// crash_helper MODE [--reporter PATH] [--version VERSION]
// Installs the service's crash handlers as the service does, then dies:
//   segv       writes through a null pointer
//   throw      throws an exception nobody catches
//   terminate  calls std::terminate()
//   abort      calls abort()
// With --reporter the crash handler starts that program after writing the crash file.

#include "core/crash/CrashHandler.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <sys/resource.h>

extern "C" {

volatile int* volatile gNowhere = nullptr;

// Not instrumented: the sanitizers would stop the null write before the crash handler sees it.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void ostrelCrashHelperSegfault() { *gNowhere = 1; }
[[gnu::noinline]] void ostrelCrashHelperThrow() { throw std::runtime_error("helper boom"); }
[[gnu::noinline]] void ostrelCrashHelperTerminate() { std::terminate(); }
[[gnu::noinline]] void ostrelCrashHelperAbort() { std::abort(); }
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);

  const QStringList args = app.arguments();
  const auto option = [&](const QString& name) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
  };
  const QString version =
      option(QStringLiteral("--version")).isEmpty() ? kOstrelShortVersion : option(QStringLiteral("--version"));
  platform::Bundle::setMain(kVastelApplicationServiceBundleId, version, version);
  CrashHandler::install({kServiceApplicationName, {}, option(QStringLiteral("--reporter"))});

  const QString mode = args.value(1);
  if (mode == QLatin1String("segv")) ostrelCrashHelperSegfault();
  if (mode == QLatin1String("throw")) ostrelCrashHelperThrow();
  if (mode == QLatin1String("terminate")) ostrelCrashHelperTerminate();
  if (mode == QLatin1String("abort")) ostrelCrashHelperAbort();
  return 2;
}
