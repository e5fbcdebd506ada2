#pragma once
// The log files of both programs: the level mask from the user defaults, the shared Logs
// folder, file naming, rolling and pruning, and the line format
//     2024-03-05 14.07.09 (GMT+01:00) | 1234567 | I | message
// Each program writes "<Prefix>_yyyy-MM-dd HH.mm.ss.txt" files ("Service" or "Client");
// a file is closed at 1,048,576 bytes or when it is a day old, and at most 7 files remain.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <spdlog/sinks/base_sink.h>

struct LogMessage {
  unsigned flag = 4;  // 1 error, 2 warning, 4 info, 8 debug, 16 verbose
  QDateTime timestamp;
  quint64 threadId = 0;
  QString text;
};

struct LogFileInfo {
  QString filePath;
  QString fileName;
  QDateTime creationDate;  // the date the name carries
  qint64 fileSize = 0;
};

class DodozeLogs {
 public:
  static constexpr qint64 kMaximumFileSize = 1048576;
  static constexpr qint64 kRollingPeriodSeconds = 86400;
  static constexpr quint64 kMaximumNumberOfLogFiles = 7;

  // Sets the mask from the user default "logLevel" (a number, or text read as an integer).
  static void initLogLevel();
  static QString logsDirectory();
  static bool isLogFile(const QString& fileName, const QString& prefix);
  static QStringList unsortedLogsWithPrefix(const QString& prefix);
  static QStringList sortedLogsWithPrefix(const QString& prefix);

  // The start-up sequences of the two programs (after the start line and crash handling):
  // level, file logger with its manager and formatter, console logger.
  static void setUpServiceLogging(const QString& shortVersion);
  static void setUpClientLogging();
  // The same pieces for any prefix; false when the Logs folder is unusable, in which case
  // lines go to standard error only.
  static bool setUpLogging(const QString& prefix, bool consoleFirst, bool clientFormatter);

  // Rolls the current file, if one is open (the next line opens a new one).
  static void rollLogFile();

  // Logs an uncaught exception the way the service does and aborts. `beforeLogging` runs first
  // (it starts the crash reporter).
  static void installUncaughtExceptionHandler(std::function<void()> beforeLogging = {});
  // The call stack of the current thread, one frame per line.
  static QString currentCallStack();
};

class VastelLogFileManager {
 public:
  explicit VastelLogFileManager(QString prefix);

  const QString& prefix() const { return mPrefix; }
  QString logsDirectory() const { return DodozeLogs::logsDirectory(); }
  bool isLogFile(const QString& fileName) const { return DodozeLogs::isLogFile(fileName, mPrefix); }
  QStringList unsortedLogFilePaths() const { return DodozeLogs::unsortedLogsWithPrefix(mPrefix); }
  QStringList sortedLogFilePaths() const { return DodozeLogs::sortedLogsWithPrefix(mPrefix); }
  QStringList unsortedLogFileNames() const;
  QStringList sortedLogFileNames() const;
  QList<LogFileInfo> unsortedLogFileInfos() const;
  QList<LogFileInfo> sortedLogFileInfos() const;

  // Makes an empty file named from `now` (whole seconds), prunes, returns its path.
  QString createNewLogFile(const QDateTime& now = QDateTime::currentDateTime());
  // Deletes stray files of the prefix and the oldest files beyond the maximum (0: no limit).
  void deleteOldLogFiles();

  quint64 maximumNumberOfLogFiles() const { return mMaximum; }
  void setMaximumNumberOfLogFiles(quint64 maximum) { mMaximum = maximum; }

  // The date a log file's name carries, when it carries one.
  static std::optional<QDateTime> dateFromFileName(const QString& fileName);
  static QString fileNameFor(const QString& prefix, const QDateTime& date);

 private:
  QString mPrefix;
  quint64 mMaximum = 0;
};

class VastelLogFormatter {
 public:
  virtual ~VastelLogFormatter() = default;
  virtual QString formatLogMessage(const LogMessage& message) const;
  // "GMT", or "GMT+01:00" for the offset of the date's time zone.
  static QString gmtOffsetText(const QDateTime& date);
  static QChar levelLetter(unsigned flag);
};

class UILogFormatter : public VastelLogFormatter {
 public:
  QString formatLogMessage(const LogMessage& message) const override {
    return VastelLogFormatter::formatLogMessage(message);
  }
};

// The file logger: writes each formatted line to the manager's current file, continuing the
// newest file at the first line when it is young and small enough, and rolling on size and age.
class VastelFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  VastelFileSink(std::shared_ptr<VastelLogFileManager> manager, std::shared_ptr<VastelLogFormatter> formatter,
                 qint64 rollingPeriodSeconds = DodozeLogs::kRollingPeriodSeconds,
                 qint64 maximumFileSize = DodozeLogs::kMaximumFileSize);
  ~VastelFileSink() override;

  void rollLogFile();
  QString currentFilePath();
  // Writes one message as the logging back end would (for tests and direct use).
  void write(const LogMessage& message);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  void writeLocked(const LogMessage& message);
  void openFile(const QDateTime& now);
  void closeFile();

  std::shared_ptr<VastelLogFileManager> mManager;
  std::shared_ptr<VastelLogFormatter> mFormatter;
  qint64 mPeriod;
  qint64 mMaxSize;
  std::FILE* mFile = nullptr;
  QString mPath;
  QDateTime mCreated;
  qint64 mSize = 0;
  bool mOpenedBefore = false;
};
