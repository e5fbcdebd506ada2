#include "service/pellamService/reporting/ReportSupport.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/DodozeBundles.h"
#include "core/util/OstrelConstants.h"
#include "platform/Dispatch.h"
#include "platform/FileErrors.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringDecoder>
#include <future>

namespace reporting {

QString clientProcessName() {
  const QString name = platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
                           .stringForKey(QStringLiteral("client_application_name"));
  return name.isEmpty() ? kClientApplicationName : name;
}

QString serviceProcessName() { return kServiceApplicationName; }

QString expectedCrashVersion() {
  const auto service = DodozeBundles::ostrelServiceBundle();
  const platform::Bundle& bundle = service ? *service : platform::Bundle::main();
  return QStringLiteral("%1 (%2)").arg(bundle.shortVersionString(), bundle.bundleVersion());
}

std::optional<QString> versionLine(const QString& crashText) {
  for (const QStringView line : QStringView(crashText).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("Version:"))) return line.toString();
  }
  return std::nullopt;
}

std::optional<QString> readCrashText(const QString& path, Error* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileReadNoSuchFileError, file.errorString())
        .assignTo(error);
    return std::nullopt;
  }
  const QByteArray data = file.readAll();
  if (const auto bom = QStringConverter::encodingForData(data)) {
    QStringDecoder decoder(*bom);
    return QString(decoder(data));
  }
  QStringDecoder utf8(QStringConverter::Utf8);
  const QString text = utf8(data);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(data);
}

QString eventTimestamp(const QDateTime& date) {
  const QDateTime local = date.toLocalTime();
  const int offset = local.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString base64WithLineBreaks(const QByteArray& data) {
  const QByteArray plain = data.toBase64();
  QByteArray out;
  out.reserve(plain.size() + plain.size() / 32 + 2);
  for (qsizetype i = 0; i < plain.size(); i += 64) {
    if (i > 0) out += "\r\n";
    out += plain.mid(i, 64);
  }
  return QString::fromLatin1(out);
}

void insertTimeAndAttachment(QJsonObject& body, const std::optional<QDateTime>& timestamp,
                             const std::optional<QString>& attachmentPath) {
  if (timestamp) body.insert(QStringLiteral("TimeStamp"), eventTimestamp(*timestamp));
  if (!attachmentPath || attachmentPath->isEmpty() || !QFileInfo(*attachmentPath).isFile()) return;
  QFile file(*attachmentPath);
  if (file.open(QIODevice::ReadOnly)) body.insert(QStringLiteral("ErrorData"), base64WithLineBreaks(file.readAll()));
}

bool isAllowedUploadUrl(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() && ServerUtil::isAcceptableOverride(url);
}

std::optional<URLRequest> JsonEventDelegate::createRequest(Error* error) {
  const QUrl url = eventUrl();
  if (!isAllowedUploadUrl(url)) {
    if (error)
      *error = Error::errorWithDomain(
          QString::fromLatin1(kVastelErrorDomain), kVastelRequestRefusedError,
          QStringLiteral("Reports are sent over https only (%1).").arg(url.toDisplayString(QUrl::RemoveQuery)));
    return std::nullopt;
  }
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  addHeaders(request);
  request.setHttpBody(QJsonDocument(body()).toJson(QJsonDocument::Compact));
  return request;
}

void sendFromMainAndWait(std::shared_ptr<JsonEventDelegate> event,
                         std::function<void(const std::optional<Error>& error)> completion, int timeoutSeconds) {
  auto finished = std::make_shared<std::promise<void>>();
  auto waiting = finished->get_future();
  platform::dispatchMain([event, completion, finished] {
    performTypedRequest(event, [completion, finished](const std::optional<bool>&, const std::optional<Error>& error) {
      completion(error);
      finished->set_value();
    });
  });
  waiting.wait_for(std::chrono::seconds(timeoutSeconds));
}

}  // namespace reporting
