// legacy_blackbox_crash FOLDER
// Installs the service's crash handler with the legacy black box as its application-specific
// information, fills the black box as a failing device read would, then dies of SIGSEGV.

#include "GLO/GLO_Assert.h"
#include "core/crash/CrashHandler.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <sys/resource.h>

extern "C" {
volatile int* volatile gLegacyNowhere = nullptr;

// Not instrumented: the sanitizers would stop the null write before the crash handler sees it.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void legacyCrashChildSegfault() { *gLegacyNowhere = 1; }
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (argc < 2) return 2;
  platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("1.0"), QStringLiteral("1.0"));
  CrashHandler::install({QStringLiteral("LegacyCrash"), QString::fromLocal8Bit(argv[1]), {}});
  CrashHandler::setApplicationSpecificInformation(glo::CrashInformationSymbol());

  glo::Blackbox().Add("Reading track 12 of 40");
  try {
    glo::Assert(false, "TrackReader.cpp", 321);
  } catch (const glo::Assert_t&) {
    // The operation failed; the process goes on until something else brings it down.
  }
  legacyCrashChildSegfault();
  return 3;
}
