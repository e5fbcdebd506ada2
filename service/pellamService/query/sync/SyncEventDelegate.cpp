#include "service/pellamService/query/sync/SyncEventDelegate.h"

#include "ErrorInfo.pb.h"
#include "EventClientInfo.pb.h"
#include "OstrelSyncEventRequest.pb.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QRegularExpression>
#include <pwd.h>
#include <unistd.h>

namespace an = Dodoze::Cartography::Services::Interface::Proto::Application::Analytics;

namespace {

QString loginName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
    return QString::fromLocal8Bit(entry->pw_name);
  return qEnvironmentVariable("USER");
}

}  // namespace

SyncEventDelegate::SyncEventDelegate(AnalyticDevice device, quint64 operationType, std::optional<Error> error)
    : AbstractProtoDelegate(QString::fromLatin1(kPath), QByteArrayLiteral("POST")),
      mDevice(std::move(device)),
      mType(operationType),
      mError(std::move(error)) {}

QString SyncEventDelegate::scrubbedMessage(const QString& message) {
  QString text = message;
  const QString home = QDir::cleanPath(platform::homeDirectory());
  if (home.size() > 1) text.replace(home, QStringLiteral("<user>"));
  // An absolute path: "/" followed by anything but blanks and quotes, up to the end of the word.
  static const QRegularExpression path(QStringLiteral("(?<![\\w:/])/[^\\s\"'()]+"));
  text.replace(path, QStringLiteral("<path>"));
  const QString user = loginName();
  if (user.size() > 1) {
    text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(user))),
                 QStringLiteral("<user>"));
  }
  return text;
}

std::unique_ptr<google::protobuf::MessageLite> SyncEventDelegate::buildMessage() {
  auto message = std::make_unique<an::OstrelSyncEventRequest>();
  fillEventClientInfo(*message->mutable_clientinfo());
  analytics::fillSyncEvent(*message, mDevice, mType, mError);
  for (an::ErrorInfo* info = message->has_error() ? message->mutable_error() : nullptr; info;
       info = info->has_innererror() ? info->mutable_innererror() : nullptr) {
    if (info->has_message()) {
      const QString scrubbed = scrubbedMessage(QString::fromStdString(info->message()));
      if (scrubbed.isEmpty()) info->clear_message();
      else info->set_message(scrubbed.toStdString());
    }
  }
  return message;
}
