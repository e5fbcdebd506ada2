#include "service/pellamService/query/AppUpdateDelegate.h"

#include "ApplicationUpdateResponse.pb.h"
#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"
#include "service/pellamService/query/ProtoMessages.h"

#include <QJsonDocument>

namespace application = Dodoze::Cartography::Services::Interface::Proto::Application;

namespace {

QString serviceVersion() {
  if (const auto bundle = DodozeBundles::ostrelServiceBundle(); bundle && !bundle->shortVersionString().isEmpty())
    return bundle->shortVersionString();
  return platform::Bundle::main().shortVersionString();
}

}  // namespace

AppUpdateDelegate::AppUpdateDelegate(bool isUserInteractive)
    : TypedServerRequestDelegate(QString::fromLatin1(kPath), "POST"), mIsUserInteractive(isUserInteractive) {}

std::optional<URLRequest> AppUpdateDelegate::createRequest(Error* error) {
  if (!ServerUtil::isAcceptableOverride(url())) {
    DLOG_WARN("Not asking for application updates at {}: only https or a loopback host", url());
    Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestNoRequestError,
                           QStringLiteral("The application update service must be reached over https"))
        .assignTo(error);
    return std::nullopt;
  }
  return AbstractProtoDelegate::createRequest(error);
}

QJsonObject AppUpdateDelegate::requestBody() const {
  return QJsonObject{{QStringLiteral("ApplicationName"), QString::fromLatin1(kApplicationName)},
                     {QStringLiteral("IsUserInteractive"), mIsUserInteractive},
                     {QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                     {QStringLiteral("CurrentVersion"), serviceVersion()}};
}

void AppUpdateDelegate::prepareRequest(URLRequest& request) {
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setHttpBody(QJsonDocument(requestBody()).toJson(QJsonDocument::Indented));
}

std::optional<AppUpdate> AppUpdateDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  application::ApplicationUpdateResponse response;
  if (!parseProtoAnswer(data, response, QStringLiteral("Failed to parse ApplicationUpdateResponse from data"), error))
    return {};
  if (!response.has_versionnumber() || !response.has_fileurl()) return {};
  const auto& file = response.fileurl();
  std::optional<QUrl> url;
  if (file.has_url()) url = safeURLWithUTF8String(file.url().c_str());
  if (url && !ServerUtil::isAcceptableOverride(*url)) {
    DLOG_WARN("Ignoring the application update at {}: only https or a loopback host", *url);
    return {};
  }
  auto update = AppUpdate::create(
      answer::protoText(response.versionnumber(), u"versionnumber", answer::kMaximumCodeLength), url,
      file.has_md5() ? answer::protoText(file.md5(), u"md5") : QString(), file.has_size() ? quint64(file.size()) : 0,
      response.has_isrequiredupdate() && response.isrequiredupdate(),
      response.has_caninstallsilently() && response.caninstallsilently());
  if (!update) return {};
  return *update;
}
