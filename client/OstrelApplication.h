#pragma once
// The program's application object. An exception that escapes event handling is caught on its
// way out of notify(): it is reported to the usage telemetry, written as a crash report into
// the crash folder both programs share, the crash reporter is started, and the program ends
// through the service client's forceTerminate(), so nothing is asked and the service keeps
// running.

#include <QApplication>
#include <QStringList>

class ServiceClient;

class OstrelApplication : public QApplication {
  Q_OBJECT

 public:
  OstrelApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // The client whose forceTerminate() ends the program (the shared one when none is set).
  void setServiceClient(ServiceClient* client) { mClient = client; }
  // The crash reporter to start; empty: the one beside the program.
  void setCrashReporterPath(const QString& path) { mCrashReporterPath = path; }
  void setCrashReportDirectory(const QString& path) { mCrashReportDirectory = path; }

  void reportException(const QString& name, const QString& reason);
  void closeAppForError(const QString& name, const QString& reason);

  // Writes the report; the file's path, or empty when it could not be written. Without call
  // stack symbols of the exception, the current thread's stack is written, one frame a line.
  static QString createCrashReport(const QString& name, const QString& reason, const QStringList& callStackSymbols = {},
                                   const QString& directory = {});
  // The report's text.
  static QString crashReportText(const QString& name, const QString& reason, const QStringList& callStackSymbols);
  // Starts the crash reporter without arguments; logs when it could not be started.
  static bool launchCrashReporter(const QString& path = {});

 private:
  ServiceClient* mClient = nullptr;
  QString mCrashReporterPath;
  QString mCrashReportDirectory;
  bool mClosing = false;
};
