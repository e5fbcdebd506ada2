#pragma once
// The program's own crash files. When the program dies of an uncaught exception (through the
// terminate handler of the log set-up) or of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS), a crash file is written to the crash-report folder, named
//     "<process name>_<yyyy-MM-dd-HHmmss>_<computer name>.crash"
// with the lines the crash reports read: "Version: <short version> (<version>)",
// "Application Specific Information:" with the reason, and "Thread 0 Crashed:" followed by
// one frame per line ("<n>   <image>   0x<address> <symbol> + <offset>"; frames of the program
// itself name the process as their image). Then the crash reporter program is started, when
// one is given, and the program ends with the signal's default action.
//
// On Linux the crash-report folder is the application's own "DiagnosticReports" folder in
// the product folder (the system keeps no per-user crash folder). Everything the signal path
// needs is prepared at install: it only opens, writes and closes the file, reads the stack
// (backtrace, dladdr) and starts the reporter with _Fork and execve.

#include <QString>

class CrashHandler {
 public:
  struct Options {
    QString processName;           // names the crash file and the program's own frames
    QString crashReportDirectory;  // empty: crashReportDirectory()
    QString reporterPath;          // program started after the crash file is written; empty: none
  };

  // Installs the terminate hook and the signal handlers; call once, early in main().
  static void install(const Options& options);

  // Text the program keeps for its crash reports (the legacy layer's black box): the address of
  // a pointer to a NUL-terminated text, read when a crash file is written and printed below the
  // reason under "Application Specific Information:". Reading it takes no lock.
  static void setApplicationSpecificInformation(const char* const volatile* text);

  // "<product folder>/DiagnosticReports", the folder both programs write their crash files to.
  static QString crashReportDirectory();
  // The crash reporter program beside the running program.
  static QString crashReporterPath();
  // A new crash file's path for a program that writes its own report: the name the handler
  // uses, "<process name>_<yyyy-MM-dd-HHmmss>_<computer name>.crash", in `directory`
  // (crashReportDirectory() when empty).
  static QString crashFilePath(const QString& processName, const QString& directory = {});
  // `text` with its C++ symbol names (words that start with "_Z") in readable form. The crash
  // files keep the names as the handler found them: this is for whoever reads them later.
  static QString demangledSymbols(const QString& text);
};
