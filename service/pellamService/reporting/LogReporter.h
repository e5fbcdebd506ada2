#pragma once
// Logs for product support: the recent crash files of both programs, the device description
// file of every known device, the log files of the last week and the environment overrides
// (without secret values) go into one zip archive, which is posted with the user's reference
// code as an error event. After a successful upload the maker folder of every connected device
// is also saved as a zip archive on the user's desktop, named "Dodoze-<model>-<code>" from
// cleaned name parts and created only where no file is (never overwritten).

#include "service/pellamService/reporting/ReportSupport.h"
#include "service/pellamService/reporting/ReportingNeighbours.h"

#include <QMap>

class ZipWriter;

// The outcome of a log report.
enum LogReportResult : qint32 {
  kLogReportSent = 1,
  kLogReportInvalidCode = 2,
  kLogReportFailed = 3,
  kLogReportNoLogs = 4,
};

class LogReporter : public std::enable_shared_from_this<LogReporter> {
 public:
  static constexpr qint64 kMaximumDeviceFileSize = 2097152;

  static std::shared_ptr<LogReporter> create(
      std::shared_ptr<ReportDeviceSource> devices = ReportingEnvironment::deviceSource(),
      std::shared_ptr<ReportDeviceIO> io = ReportingEnvironment::deviceIO());

  using Completion = std::function<void(qint32 result)>;
  // Returns at once. Result 4 comes from a background thread, the others from the main thread.
  void sendLogsToProductSupportWithCode(const QString& code, Completion completionBlock);

  // Unit id to its folder, for every entry of the devices folder whose name is a number.
  QMap<quint32, QString> deviceDirectories();
  static bool verifyDateIsWithinOneWeek(const std::optional<QDateTime>& date);
  // Saves the maker folder of each connected device on the desktop (main thread).
  void createZipsForDodozeFolders(const QString& code);
  void addContentFromConnectedDevice(ZipWriter& archive, const ReportDevice& device);

  // The desktop archive's name for a model and code, with a counter from 1 when given.
  static QString desktopArchiveName(const QString& model, const QString& code, std::optional<quint32> counter);
  // The overrides list without values that could be secrets; nothing when it does not read.
  static std::optional<QByteArray> redactedOverrides(const QString& path);

 private:
  LogReporter(std::shared_ptr<ReportDeviceSource> devices, std::shared_ptr<ReportDeviceIO> io)
      : mDevices(std::move(devices)), mIO(std::move(io)) {}
  // Steps 1 to 8: the archive's path, or nothing when the logs could not be collected.
  std::optional<QString> collectLogs();

  std::shared_ptr<ReportDeviceSource> mDevices;
  std::shared_ptr<ReportDeviceIO> mIO;
};

// The error event: POST "Lorvan/ProtobufApi/ApplicationService/ReportErrorEvent" on the
// map-update and device services with "EventClientInfo", "TimeStamp", "Message",
// "ReferenceCode" and "ErrorData" (the attached file, base64).
class ErrorReportDelegate : public reporting::JsonEventDelegate {
 public:
  ErrorReportDelegate(qint32 component, std::optional<QString> crashDataPath, std::optional<QDateTime> timestamp,
                      std::optional<QString> message, std::optional<QString> code = std::nullopt)
      : mComponent(component),
        mCrashLogsPath(std::move(crashDataPath)),
        mTimestamp(std::move(timestamp)),
        mMessage(std::move(message)),
        mCode(std::move(code)) {}
  qint32 component() const { return mComponent; }
  const std::optional<QString>& crashLogsPath() const { return mCrashLogsPath; }
  const std::optional<QDateTime>& timestamp() const { return mTimestamp; }
  const std::optional<QString>& message() const { return mMessage; }
  const std::optional<QString>& code() const { return mCode; }

 protected:
  QUrl eventUrl() const override;
  QJsonObject body() const override;

 private:
  qint32 mComponent;
  std::optional<QString> mCrashLogsPath;
  std::optional<QDateTime> mTimestamp;
  std::optional<QString> mMessage;
  std::optional<QString> mCode;
};
