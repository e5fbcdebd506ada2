#include "service/pellamService/reporting/ErrorReporter.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/crash/CrashHandler.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "platform/URLErrors.h"
#include "service/pellamService/reporting/ClientUuid.h"
#include "service/pellamService/reporting/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

const QString kUserMessageFile = QStringLiteral("userMessage.txt");

bool isCrashFileName(const QString& name) { return QFileInfo(name).suffix() == QLatin1String("crash"); }

}  // namespace

QString ErrorReporter::errorEventDirectory() {
  static const QString path = [] {
    const QString folder =
        stringByAppendingPathComponents(NonVol::appSupportPath(), {QStringLiteral("Events"), QStringLiteral("Logs")});
    safelyCreateDirectoryAtPath(folder, true);
    return folder;
  }();
  return path;
}

QMap<QString, QString> ErrorReporter::getCrashLogs() {
  const QString client = reporting::clientProcessName();
  const QString service = reporting::serviceProcessName();
  QMap<QString, QString> found;
  const QString folder = CrashHandler::crashReportDirectory();
  QDir dir(folder);
  if (!dir.exists()) {
    DLOG_WARN("Unable to get contents of crash report directory: {}",
              Error::posix(ENOENT, folder).localizedDescription());
    return found;
  }
  QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
  for (const QString& name : names) {
    if (!isCrashFileName(name)) continue;
    if (!found.contains(QStringLiteral("service")) && name.startsWith(service)) {
      found.insert(QStringLiteral("service"), dir.filePath(name));
    } else if (!found.contains(QStringLiteral("client")) && name.startsWith(client) && !name.startsWith(service)) {
      found.insert(QStringLiteral("client"), dir.filePath(name));
    }
    if (found.size() == 2) break;
  }
  return found;
}

void ErrorReporter::createCrashDirectory(const QString& crashLogPath, bool isClient, bool sendLogs,
                                         const std::optional<QString>& optionalUserMessage) {
  const QString name = QStringLiteral("Queued_%1_%2")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH:mm:ss")),
                                isClient ? QStringLiteral("Client") : QStringLiteral("Service"));
  const QString folder = stringByAppendingPath(errorEventDirectory(), name);
  Error error;
  if (!safelyCreateDirectoryAtPath(folder, true, &error) || !QFileInfo(folder).isDir()) {
    DLOG_ERROR("Failed to create crash directory: {}", error);
    return;
  }
  if (!moveItemAtPath(crashLogPath, stringByAppendingPath(folder, QFileInfo(crashLogPath).fileName()), false, &error)) {
    DLOG_ERROR("Failed to move crash log to crash directory: {}", error);
    return;
  }
  if (!sendLogs) return;
  for (const QString& prefix : {QStringLiteral("Client"), QStringLiteral("Service")}) {
    for (const QString& log : DodozeLogs::sortedLogsWithPrefix(prefix).mid(0, 2))
      QFile::copy(log, stringByAppendingPath(folder, QFileInfo(log).fileName()));
  }
  if (optionalUserMessage && !optionalUserMessage->isEmpty())
    safelyWriteToFile(optionalUserMessage->toUtf8(), stringByAppendingPath(folder, kUserMessageFile), true);
}

void ErrorReporter::reportErrors(bool sendLogs, const std::optional<QString>& optionalUserMessage) {
  const auto crashLogs = getCrashLogs();
  if (crashLogs.contains(QStringLiteral("service")))
    createCrashDirectory(crashLogs.value(QStringLiteral("service")), false, sendLogs, optionalUserMessage);
  if (crashLogs.contains(QStringLiteral("client")))
    createCrashDirectory(crashLogs.value(QStringLiteral("client")), true, sendLogs, optionalUserMessage);
  reportQueuedCrashes();
}

void ErrorReporter::sendReportsAtLaunch(const QString& reporterPath) {
  if (!ErrorReporter().getCrashLogs().isEmpty() && QFileInfo(reporterPath).isExecutable()) {
    if (QProcess::startDetached(reporterPath, {})) return;
    DLOG_WARN("Could not start the crash reporter {}", reporterPath);
  }
  platform::dispatchGlobal([] { ErrorReporter().reportQueuedCrashes(); });
}

void ErrorReporter::reportQueuedCrashes() {
  if (platform::isMainThread()) {
    DLOG_ERROR("Crash reports are sent from a background thread, never from the main thread");
    return;
  }
  QDir dir(errorEventDirectory());
  if (!dir.exists()) {
    DLOG_ERROR("Failed to retrieve contents of error event directory: {}",
               Error::posix(ENOENT, dir.path()).localizedDescription());
    return;
  }
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (name.startsWith(QLatin1String("Queued_"))) reportCrash(dir.filePath(name));
  }
}

QString ErrorReporter::parseFrame(const QString& line) {
  QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  qsizetype position = 0;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts.at(i).startsWith(QLatin1String("0x"))) {
      position = i;
      break;
    }
  }
  if (position + 1 < parts.size()) {
    parts = parts.mid(position + 1);
  } else if (parts.size() > 3) {
    parts = parts.mid(3);
  }
  return parts.join(QLatin1Char(' '));
}

ErrorReporter::CrashSummary ErrorReporter::summarizeCrash(const QString& crashText, const QString& expectedVersion) {
  CrashSummary summary;
  const QStringList lines = crashText.split(QLatin1Char('\n'));
  const qsizetype count = lines.size();
  qsizetype versionIndex = -1;
  for (qsizetype i = 0; i < count; ++i) {
    if (lines.at(i).startsWith(QLatin1String("Version:"))) {
      versionIndex = i;
      break;
    }
  }
  if (versionIndex < 0) return summary;
  summary.versionLine = lines.at(versionIndex);
  if (!summary.versionLine->contains(expectedVersion)) {
    summary.otherVersion = true;
    return summary;
  }

  QString reason;
  for (qsizetype i = versionIndex + 1; i < count; ++i) {
    if (!lines.at(i).startsWith(QLatin1String("Application Specific Information:"))) continue;
    qsizetype j = i + 1;
    for (; j < count; ++j) {
      const QString& line = lines.at(j);
      if (line.startsWith(QLatin1String("Thread")) || line.startsWith(QLatin1String("Application Specific Backtrace")))
        break;
      if (reason.isEmpty()) reason = line;
      const qsizetype mark = line.indexOf(QLatin1String("reason: "), 0, Qt::CaseInsensitive);
      if (mark >= 0) {
        reason = line.mid(mark + 8);
        break;
      }
    }
    i = j;
  }

  qsizetype crashedThread = -1;
  for (qsizetype i = versionIndex + 1; i < count; ++i) {
    const QString& line = lines.at(i);
    if ((line.startsWith(QLatin1String("Thread")) && line.contains(QLatin1String("Crash"))) ||
        line.startsWith(QLatin1String("Application Specific Backtrace"))) {
      crashedThread = i;
      break;
    }
  }
  QString firstFrame;
  QString ownFrame;
  const QString ownStem = QString::fromLatin1(kDodozeIdentifierPrefix) + QStringLiteral("vastel");
  for (qsizetype i = crashedThread + 1; crashedThread >= 0 && i < count; ++i) {
    const QString& line = lines.at(i);
    if (firstFrame.isEmpty()) firstFrame = parseFrame(line);
    if (line.startsWith(QLatin1String("Thread"))) break;
    if (line.contains(ownStem) || line.contains(QLatin1String("Dodoze Ostrel"))) {
      const QString frame = parseFrame(line);
      // A sanitizer build links the sanitizer's runtime into the program: its wrappers of the
      // C library (abort, raise) are not the program's own code.
      if (frame.startsWith(QLatin1String("__interceptor_")) || frame.startsWith(QLatin1String("__sanitizer")) ||
          frame.startsWith(QLatin1String("__tsan")) || frame.startsWith(QLatin1String("__asan")))
        continue;
      ownFrame = frame;
      break;
    }
  }
  summary.message = CrashHandler::demangledSymbols(!ownFrame.isEmpty() ? ownFrame
                                                   : !reason.isEmpty() ? reason
                                                                       : firstFrame);
  return summary;
}

std::optional<QString> ErrorReporter::createZipFile(const QString& folder, const QStringList& crashDirectoryContents) {
  auto zip = openTemporaryArchive(QStringLiteral("ostrel.XXXXXX"),
                                  "Could not create crash zip file. Failed to create temp file {}",
                                  "Could not create crash zip file.  Failed to create temp file {}");
  if (!zip) return std::nullopt;
  const QString path = zip->path();
  for (const QString& name : crashDirectoryContents) {
    if (Error error; !zip->addFile(stringByAppendingPath(folder, name), name, &error))
      DLOG_WARN("Could not add {} to the crash archive: {}", name, error);
  }
  if (Error error; !zip->close(&error)) {
    DLOG_WARN("Could not finish the crash archive: {}", error);
    QFile::remove(path);
    return std::nullopt;
  }
  return path;
}

void ErrorReporter::reportCrash(const QString& crashDirectory) {
  QDir dir(crashDirectory);
  if (!dir.exists()) {
    DLOG_ERROR("Failed to retrieve contents of crash directory: {}",
               Error::posix(ENOENT, crashDirectory).localizedDescription());
    return;
  }
  const QStringList contents = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  QString crashFile;
  for (const QString& name : contents) {
    if (isCrashFileName(name)) crashFile = dir.filePath(name);
  }
  if (crashFile.isEmpty()) {
    DLOG_ERROR("Failed to retrieve crash log file.");
    return;
  }

  QString message;
  Error readError;
  if (const auto text = reporting::readCrashText(crashFile, &readError)) {
    const CrashSummary summary = summarizeCrash(*text, reporting::expectedCrashVersion());
    if (summary.otherVersion) {
      const QDateTime written = QFileInfo(crashFile).lastModified();
      if (written.isValid() && written.daysTo(QDateTime::currentDateTime()) > kOtherVersionMaximumAgeDays) {
        DLOG_INFO("Removing crash report of another version older than {} days: {}", kOtherVersionMaximumAgeDays,
                  *summary.versionLine);
        safelyRemoveItemAtPath(crashDirectory);
      } else {
        DLOG_INFO("Ignoring crash report with invalid version: {}", *summary.versionLine);
      }
      return;
    }
    message = summary.message;
  } else {
    DLOG_INFO("Unable to open crash file; sending anyway. {}", readError.localizedDescription());
  }

  // The crash file is written once, at the crash: its modification time is the crash time.
  std::optional<QDateTime> timestamp;
  if (const QFileInfo info(crashFile); info.exists()) timestamp = info.lastModified();

  std::optional<QString> userMessage;
  std::optional<QString> archive;
  if (contents.size() >= 2) {
    QFile messageFile(dir.filePath(kUserMessageFile));
    if (messageFile.open(QIODevice::ReadOnly))
      userMessage = QString::fromUtf8(messageFile.readAll()).left(kMaximumUserMessageLength);
    archive = createZipFile(crashDirectory, contents);
  }

  auto event = std::make_shared<CrashReportEventDelegate>(message, timestamp, userMessage, archive);
  reporting::sendFromMainAndWait(
      event,
      [crashDirectory, archive](const std::optional<Error>& error) {
        if (archive) QFile::remove(*archive);
        if (error) DLOG_WARN("Failed to send error report to server: {}", error->localizedDescription());
        const bool rejectedForGood =
            error && error->domain() == QLatin1String(kHttpStatusCodeErrorDomain) &&
            (error->code() == kHttpStatusNotFound || error->code() == kHttpStatusPayloadTooLarge);
        if (!error || rejectedForGood) safelyRemoveItemAtPath(crashDirectory);
      },
      kSendTimeoutSeconds);
}

// --- the crash event request

QUrl CrashReportEventDelegate::eventUrl() const {
  return query::resolve(QStringLiteral("Lorvan/ProtobufApi/analytics/errors"), ServerUtil::serverURL());
}

void CrashReportEventDelegate::addHeaders(URLRequest& request) const {
  request.setValue(ClientUuid::getClientUuid(), QStringLiteral("Dodoze-Client-Guid"));
}

QJsonObject CrashReportEventDelegate::body() const {
  QJsonObject o;
  if (mMessage) o.insert(QStringLiteral("Message"), *mMessage);
  if (mUserMessage) o.insert(QStringLiteral("UserMessage"), *mUserMessage);
  reporting::insertTimeAndAttachment(o, mTimestamp, mCrashDataPath);
  return o;
}
