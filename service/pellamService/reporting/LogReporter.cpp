#include "service/pellamService/reporting/LogReporter.h"

#include "UtilLib/StringAdditions.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/crash/CrashHandler.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StandardPaths.h"
#include "service/pellamService/reporting/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

const QString kNameTemplate = QStringLiteral("ostrel.XXXXXX");
constexpr int kMaximumNamePartLength = 64;
constexpr quint32 kMaximumArchiveCounter = 1000;

// A part of a file name: letters, digits, space, "-", "." and parentheses; anything else
// (separators, control characters) becomes "_", so the name is one entry of the folder.
QString namePart(const QString& text) {
  QString out;
  for (const QChar c : text.left(kMaximumNamePartLength)) {
    const bool plain = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                       c == QLatin1Char('.') || c == QLatin1Char('(') || c == QLatin1Char(')');
    out += plain ? c : QLatin1Char('_');
  }
  return out.isEmpty() ? QStringLiteral("_") : out;
}

bool isSecretKey(const QString& key) {
  const QString lower = key.toLower();
  for (const char* word : {"key", "secret", "token", "password", "passwd", "hmac", "credential"}) {
    if (lower.contains(QLatin1String(word))) return true;
  }
  return false;
}

QVariant withoutSecrets(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) {
    QVariantMap out;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      if (!isSecretKey(it.key())) out.insert(it.key(), withoutSecrets(it.value()));
    }
    return out;
  }
  if (value.typeId() == QMetaType::QVariantList) {
    QVariantList out;
    for (const QVariant& v : value.toList()) out << withoutSecrets(v);
    return out;
  }
  return value;
}

}  // namespace

std::shared_ptr<LogReporter> LogReporter::create(std::shared_ptr<ReportDeviceSource> devices,
                                                 std::shared_ptr<ReportDeviceIO> io) {
  return std::shared_ptr<LogReporter>(new LogReporter(std::move(devices), std::move(io)));
}

bool LogReporter::verifyDateIsWithinOneWeek(const std::optional<QDateTime>& date) {
  if (!date || !date->isValid()) return false;
  return *date >= QDateTime::currentDateTime().addDays(-7);
}

QMap<quint32, QString> LogReporter::deviceDirectories() {
  QMap<quint32, QString> out;
  const QDir dir(NonVol::deviceCachePath());
  for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    bool ok = false;
    const quint32 unit = QLocale().toUInt(name, &ok);
    if (ok) {
      out.insert(unit, dir.filePath(name));
    } else {
      DLOG_INFO("Unknown file in device directory: {}", name);
    }
  }
  return out;
}

std::optional<QByteArray> LogReporter::redactedOverrides(const QString& path) {
  const QVariant list = platform::PropertyList::read(path);
  if (!list.isValid()) return std::nullopt;
  const QByteArray data = platform::PropertyList::toData(withoutSecrets(list));
  if (data.isEmpty()) return std::nullopt;
  return data;
}

std::optional<QString> LogReporter::collectLogs() {
  DLOG_INFO("Collecting logs for Product Support");
  const QString client = reporting::clientProcessName();
  const QString expectedVersion = reporting::expectedCrashVersion();

  const QString crashFolder = CrashHandler::crashReportDirectory();
  const bool crashFolderExists = QFileInfo::exists(crashFolder);
  QStringList crashFiles;
  if (crashFolderExists) {
    const QDir dir(crashFolder);
    if (!QFileInfo(crashFolder).isDir() || !dir.isReadable()) {
      DLOG_WARN("Unable to get contents of crash report directory: {}",
                Error::posix(ENOTDIR, crashFolder).localizedDescription());
      return std::nullopt;
    }
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
    for (const QString& name : names) {
      if (QFileInfo(name).suffix() != QLatin1String("crash") || !name.startsWith(client)) continue;
      const QStringList parts = name.split(QLatin1Char('_'));
      if (parts.size() < 2) continue;
      const QDateTime date = QDateTime::fromString(parts.at(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
      if (!verifyDateIsWithinOneWeek(date)) continue;
      const QString path = dir.filePath(name);
      Error error;
      const auto text = reporting::readCrashText(path, &error);
      if (!text) {
        DLOG_INFO("Unable to open crash file; sending anyway. {}", error.localizedDescription());
      } else if (const auto version = reporting::versionLine(*text); version && !version->contains(expectedVersion)) {
        DLOG_WARN("Ignoring crash report with invalid version: {}", *version);
        continue;
      }
      crashFiles << path;
    }
  }

  auto zip = openTemporaryArchive(kNameTemplate, "Could not send error report. Failed to create temp file {}",
                                  "Could not send error report. Failed to create temp file {}");
  if (!zip) return std::nullopt;
  const QString archivePath = zip->path();

  const auto devices = deviceDirectories();
  for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
    const QString xml = stringByAppendingPath(it.value(), QStringLiteral("DodozeDevice.xml"));
    if (QFileInfo(xml).isFile()) zip->addFile(xml, QStringLiteral("%1%2").arg(it.key()).arg(QStringLiteral(".xml")));
  }
  for (const QString& path : crashFiles) {
    if (!zip->addFile(path, QFileInfo(path).fileName())) DLOG_WARN("Failed to zip crash file: {}", path);
  }
  for (const QString& prefix : {QStringLiteral("Client"), QStringLiteral("Service")}) {
    for (const QString& log : DodozeLogs::sortedLogsWithPrefix(prefix)) {
      const QStringList parts = QFileInfo(log).completeBaseName().split(QLatin1Char('_'));
      if (parts.size() < 2) continue;
      if (verifyDateIsWithinOneWeek(QDateTime::fromString(parts.at(1), QStringLiteral("yyyy-MM-dd HH.mm.ss"))))
        zip->addFile(log, QFileInfo(log).fileName());
    }
  }
  const QString overrides = NonVol::overridesPath();
  if (QFileInfo::exists(overrides)) {
    if (const auto data = redactedOverrides(overrides)) {
      zip->addData(*data, QFileInfo(overrides).fileName(), QFileInfo(overrides).lastModified());
    } else {
      DLOG_WARN("The overrides list could not be read; it is left out of the logs");
    }
  }
  if (Error error; !zip->close(&error)) {
    DLOG_WARN("Could not send error report: {}", error);
    QFile::remove(archivePath);
    return std::nullopt;
  }
  DLOG_INFO("Product Support logs zipped");
  return archivePath;
}

void LogReporter::sendLogsToProductSupportWithCode(const QString& code, Completion completionBlock) {
  auto self = shared_from_this();
  platform::dispatchGlobal([self, code, completionBlock] {
    const auto archive = self->collectLogs();
    if (!archive) {
      completionBlock(kLogReportNoLogs);
      return;
    }
    platform::dispatchMain([self, code, completionBlock, archive] {
      auto event = std::make_shared<ErrorReportDelegate>(0, *archive, QDateTime::currentDateTime(),
                                                         QStringLiteral("Product Support Logs"), code);
      DLOG_INFO("Sending Product Support logs...");
      performTypedRequest(
          event, [self, code, completionBlock, archive](const std::optional<bool>&, const std::optional<Error>& error) {
            QFile::remove(*archive);
            if (error && error->code() == kServerRequestCustomServerError) {
              DLOG_WARN("Failed to send error report to server - invalid key: {}", error->localizedDescription());
              completionBlock(kLogReportInvalidCode);
            } else if (error) {
              DLOG_WARN("Failed to send error report to server - server error: {}", error->localizedDescription());
              completionBlock(kLogReportFailed);
            } else {
              DLOG_INFO("Sending Product Support logs complete");
              self->createZipsForDodozeFolders(code);
              completionBlock(kLogReportSent);
            }
          });
    });
  });
}

QString LogReporter::desktopArchiveName(const QString& model, const QString& code, std::optional<quint32> counter) {
  const QString modelPart = counter ? namePart(model) + QString::number(*counter) : namePart(model);
  return QStringLiteral("Dodoze-%1-%2").arg(modelPart, namePart(code));
}

void LogReporter::createZipsForDodozeFolders(const QString& code) {
  DLOG_INFO("Saving Dodoze folder contents to desktop");
  const QString desktop = QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath();
  const bool antReady = mDevices->antHostStatus() == 2;
  for (const ReportDevicePtr& device : mDevices->getAllDevices()) {
    if (!device) continue;
    const qint32 mountType = device->mountType();
    const bool ant = mountType == kMountTypeAntPacketProtocol || mountType == kMountTypeAntFs;
    if (ant ? !antReady : !device->isMountPointConnected()) continue;

    std::optional<OpenedFile> file;
    QString path;
    for (std::optional<quint32> counter; !file;) {
      path = QDir(desktop).filePath(desktopArchiveName(device->model(), code, counter));
      if (QFileInfo(path).absolutePath() != desktop) break;
      Error error;
      file = createFileExclusively(path, &error);
      if (file) break;
      if (!error.is(QString::fromLatin1(kPOSIXErrorDomain), EEXIST)) break;
      counter = counter.value_or(0) + 1;
      if (*counter > kMaximumArchiveCounter) break;
    }
    std::unique_ptr<ZipWriter> zip;
    if (file) zip = ZipWriter::open(*file);
    if (!zip) {
      DLOG_WARN("Could not save Dodoze folder contents. Failed to create temp file {}", path);
      return;
    }
    addContentFromConnectedDevice(*zip, *device);
    if (Error error; !zip->close(&error)) DLOG_WARN("Could not finish {}: {}", path, error);
  }
  DLOG_INFO("Finished saving Dodoze folder contents to desktop");
}

void LogReporter::addContentFromConnectedDevice(ZipWriter& archive, const ReportDevice& device) {
  Error error;
  const auto paths =
      mIO->enumerateStorageLocation(kStorageLocationInternal, device, QStringLiteral("Dodoze/"), true, &error);
  if (!paths) {
    DLOG_WARN("Failed to read files from Dodoze folder: {}", error.localizedDescription());
    return;
  }
  for (const QString& relative : *paths) {
    const QString path = stringByAppendingPath(QStringLiteral("Dodoze"), relative);
    Error fileError;
    const qint64 size = mIO->fileSizeAtStorageLocation(kStorageLocationInternal, device, path, &fileError);
    if (!fileError.domain().isEmpty() || size > kMaximumDeviceFileSize) continue;
    const auto bytes = mIO->readFileAtStorageLocation(kStorageLocationInternal, device, path, &fileError);
    if (!bytes) continue;
    archive.addData(*bytes, QFileInfo(relative).fileName(), QDateTime::currentDateTime());
  }
}

// --- the error event request

QUrl ErrorReportDelegate::eventUrl() const {
  return query::resolve(QStringLiteral("Lorvan/ProtobufApi/ApplicationService/ReportErrorEvent"),
                        ServerUtil::serverURL());
}

QJsonObject ErrorReportDelegate::body() const {
  QJsonObject o;
  o.insert(QStringLiteral("EventClientInfo"),
           ServerUtil::eventClientInfo(mComponent == 1 ? QStringLiteral("Client") : QStringLiteral("Service")));
  if (mMessage) o.insert(QStringLiteral("Message"), *mMessage);
  if (mCode) o.insert(QStringLiteral("ReferenceCode"), *mCode);
  reporting::insertTimeAndAttachment(o, mTimestamp, mCrashLogsPath);
  return o;
}
