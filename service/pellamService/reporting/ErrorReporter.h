#pragma once
// Crash reports. Crash files of both programs are taken from the crash-report folder
// (CrashHandler::crashReportDirectory()), queued in the error-event folder
// ("<product folder>/Events/Logs/Queued_<yyyy-MM-dd_HH:mm:ss>_<Client|Service>", with the
// newest log files and the user's message when asked), and sent one by one to the analytics
// error endpoint with a short summary and a zip of the queued files. A report is removed once
// the web service accepted it or answered 404 or 413; any other failure keeps it for the next
// start. A report of another program version is kept (it may be sent by that version) until it
// is older than kOtherVersionMaximumAgeDays, then removed.

#include "service/pellamService/reporting/ReportSupport.h"

#include <QMap>
#include <QStringList>

class ErrorReporter {
 public:
  static constexpr int kOtherVersionMaximumAgeDays = 30;
  static constexpr int kSendTimeoutSeconds = 60;
  static constexpr int kMaximumUserMessageLength = 2000;

  // Queues the newest crash file of each program and sends all queued reports (the crash
  // reporter program's entry). Not for the main thread.
  void reportErrors(bool sendLogs, const std::optional<QString>& optionalUserMessage);
  // "service" and "client": the newest crash file of each program, when there is one.
  QMap<QString, QString> getCrashLogs();
  void createCrashDirectory(const QString& crashLogPath, bool isClient, bool sendLogs,
                            const std::optional<QString>& optionalUserMessage);
  // Sends every queued report, one after the other. Not for the main thread.
  void reportQueuedCrashes();
  void reportCrash(const QString& crashDirectory);
  // A new archive of the folder's entries in the temporary folder, or nothing.
  std::optional<QString> createZipFile(const QString& folder, const QStringList& crashDirectoryContents);

  // At the service's start: when crash files wait, starts the crash reporter program (which
  // queues and sends them with the queued reports); otherwise sends the queued reports on a
  // background thread.
  static void sendReportsAtLaunch(const QString& reporterPath);

  static QString errorEventDirectory();
  static QString parseFrame(const QString& line);

  // What a crash file says: whether its version is another one, and its summary (the
  // program's own crashed frame, else the reason, else the crashed thread's first frame).
  struct CrashSummary {
    std::optional<QString> versionLine;
    bool otherVersion = false;
    QString message;
  };
  static CrashSummary summarizeCrash(const QString& crashText, const QString& expectedVersion);
};

// The crash event: POST "Lorvan/ProtobufApi/analytics/errors" on the map-update and device
// services with "TimeStamp", "Message", "UserMessage" and "ErrorData" (the archive, base64).
class CrashReportEventDelegate : public reporting::JsonEventDelegate {
 public:
  CrashReportEventDelegate(std::optional<QString> message, std::optional<QDateTime> timestamp,
                           std::optional<QString> userMessage, std::optional<QString> crashDataPath)
      : mTimestamp(std::move(timestamp)),
        mMessage(std::move(message)),
        mUserMessage(std::move(userMessage)),
        mCrashDataPath(std::move(crashDataPath)) {}
  const std::optional<QDateTime>& timestamp() const { return mTimestamp; }
  const std::optional<QString>& message() const { return mMessage; }
  const std::optional<QString>& userMessage() const { return mUserMessage; }
  const std::optional<QString>& crashDataPath() const { return mCrashDataPath; }

 protected:
  QUrl eventUrl() const override;
  QJsonObject body() const override;
  void addHeaders(URLRequest& request) const override;

 private:
  std::optional<QDateTime> mTimestamp;
  std::optional<QString> mMessage;
  std::optional<QString> mUserMessage;
  std::optional<QString> mCrashDataPath;
};
