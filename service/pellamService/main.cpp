// Dodoze Ostrel Service: the background program that owns devices, timers and downloads.

#include "DeviceLib/Detection/Workspace.h"
#include "core/util/OstrelConstants.h"
#include "fit/Log.h"
#include "platform/Bundle.h"
#include "platform/CommandLine.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/app/ServiceAppDelegate.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Longer than the ANT manager's 5 s tick, whose block would otherwise now and then meet its
// thread just ended and start a new one.
constexpr int kPoolRestMilliseconds = 10000;

int gSignalPipe[2] = {-1, -1};

void onSignal(int sig) {
  const char c = char(sig);
  [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop from the main thread; the shutdown runs after it.
void quitOnSignals(QCoreApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char c = 0;
    [[maybe_unused]] auto n = ::read(gSignalPipe[0], &c, 1);
    DLOG_INFO("Received signal {}, quitting", int(c));
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// Every client, device and download holds descriptors: the service takes all the system allows.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
    DLOG_WARN("Cannot raise the descriptor limit from {}: {}", before, std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // The service waits most of its life. Its threads share two heaps rather than each keeping one
  // of its own: the C library gives every thread that allocates a heap of its own (up to eight for
  // each processor), and each keeps the pages it once touched, about 1 MB over twenty heaps once
  // the service is idle.
  ::mallopt(M_ARENA_MAX, 2);
#endif
  // The command line is read first: --help, --version and a wrong option end the program
  // before it starts anything.
  platform::CommandLine commandLine(kServiceProgramName, kOstrelShortVersion,
                                    QStringLiteral("The background service of Dodoze Ostrel: it finds connected "
                                                   "Dodoze devices, checks for their updates and installs them."),
                                    platform::CommandLine::Style::SingleDashWords);
  commandLine.addOption({kFromClientKey, QStringLiteral("\"true\" when the user interface started the service."),
                         QStringLiteral("true|false")});
  commandLine.addOption({kMountTablePathDefaultsKey,
                         QStringLiteral("Find devices in the mount table FILE instead of the system's."),
                         QStringLiteral("FILE")});
  commandLine.acceptQtGuiOptions();
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;

  // A service started without a display (at login on a headless machine, in tests) runs on
  // without windows rather than failing to start.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  raiseDescriptorLimit();
  platform::shareRuntimeDirectory();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Its alerts and notifications belong to the program's desktop entry and show its icon (the
  // alerts set it when the first is shown: reading it loads every image format plugin).
  QGuiApplication::setDesktopFileName(kApplicationId);
  QCoreApplication::setApplicationName(kServiceApplicationName);
  QCoreApplication::setApplicationVersion(kOstrelShortVersion);
  platform::Bundle::setMain(kVastelApplicationServiceBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);
  // The service works in bursts (the start-up, a device, a check) and then waits, often for
  // hours: the pool's threads end 10 s after the last burst, and its freed memory goes back.
  platform::setPoolRest(kPoolRestMilliseconds);

  // What the FIT codec changes to keep reading or writing goes to the service's log.
  fit::SetLogHandler([](const std::string& line) { DLOG_WARN("FIT: {}", line); });

  ServiceAppDelegate::Options options;
  options.arguments = QCoreApplication::arguments().mid(1);
  options.upmender = Upmender::create({});
  ServiceAppDelegate delegate(std::move(options));
  quitOnSignals(app);
  return delegate.run();
}
