#include "client/OstrelApplication.h"

#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/UI/Widgets/ButtonStyle.h"
#include "core/crash/CrashHandler.h"
#include "core/util/DodozeLogs.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {
QString demangled(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString out = QString::fromLatin1(status == 0 && text ? text : name);
  std::free(text);
  return out;
}
}  // namespace

OstrelApplication::OstrelApplication(int& argc, char** argv) : QApplication(argc, argv) { installOstrelStyle(); }

bool OstrelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    reportException(demangled(typeid(e).name()), QString::fromUtf8(e.what()));
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    reportException(type ? demangled(type->name()) : QStringLiteral("unknown"), QStringLiteral("unknown exception"));
  }
  return true;  // handled
}

void OstrelApplication::reportException(const QString& name, const QString& reason) {
  UsageTelemetry::shared().trackException(name, reason);
  DLOG_ERROR("Closing app due to unhandled exception: {}: {}", name, reason);
  platform::dispatchMainSync([this, name, reason] { closeAppForError(name, reason); });
}

void OstrelApplication::closeAppForError(const QString& name, const QString& reason) {
  if (mClosing) return;
  mClosing = true;
  createCrashReport(name, reason, {}, mCrashReportDirectory);
  launchCrashReporter(mCrashReporterPath);
  (mClient ? *mClient : ServiceClient::shared()).forceTerminate();
  // Whatever the terminate handler does, the program ends.
  QMetaObject::invokeMethod(
      this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

QString OstrelApplication::crashReportText(const QString& name, const QString& reason,
                                           const QStringList& callStackSymbols) {
  const auto& bundle = platform::Bundle::main();
  const QDateTime now = QDateTime::currentDateTime();
  QString text;
  text += QStringLiteral("Process: %1\n").arg(kClientApplicationName);
  text += QStringLiteral("Path: %1\n").arg(QCoreApplication::applicationFilePath());
  text += QStringLiteral("Identifier: %1\n\n").arg(kVastelApplicationClientBundleId);
  text += QStringLiteral("Version: %1 (%2)\n").arg(bundle.shortVersionString(), bundle.bundleVersion());
  const int offset = now.offsetFromUtc();
  text += QStringLiteral("Date/Time: %1%2\n")
              .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")),
                   QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 3600,
                                     std::abs(offset) % 3600 / 60));
  text += QStringLiteral("OS Version: %1\n\n").arg(QSysInfo::prettyProductName());
  text += QStringLiteral("Application Specific Information:\n");
  text += QStringLiteral("Terminating app due to uncaught exception: %1\n").arg(name);
  text += QStringLiteral("Reason: %1\n\n").arg(reason);
  if (!callStackSymbols.isEmpty()) {
    QStringList quoted;
    for (const QString& symbol : callStackSymbols) quoted << QStringLiteral("    \"%1\"").arg(symbol);
    text += QStringLiteral("(\n%1\n)").arg(quoted.join(QStringLiteral(",\n")));
  } else {
    text += DodozeLogs::currentCallStack().trimmed();
  }
  text += QLatin1Char('\n');
  return text;
}

QString OstrelApplication::createCrashReport(const QString& name, const QString& reason,
                                             const QStringList& callStackSymbols, const QString& directory) {
  const QString path = CrashHandler::crashFilePath(kClientApplicationName, directory);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return {};
  if (file.write(crashReportText(name, reason, callStackSymbols).toUtf8()) < 0) return {};
  return path;
}

bool OstrelApplication::launchCrashReporter(const QString& path) {
  const QString reporter = path.isEmpty() ? CrashHandler::crashReporterPath() : path;
  QProcess process;
  process.setProgram(reporter);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    DLOG_ERROR("Failed to start crash reporter. Error: {}", process.errorString());
    return false;
  }
  return true;
}
