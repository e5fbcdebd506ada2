#include "core/Shared/Query/AbstractProtoDelegate.h"

#include "BasicUnitInfo.pb.h"
#include "Client.pb.h"
#include "EventClientInfo.pb.h"
#include "FullUnitInfo.pb.h"
#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/util/DodozeBundles.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

namespace proto = Dodoze::Cartography::Services::Interface::Proto;

namespace {

// "major.minor.patch" of the operating system: the first three numbers of the kernel release
// ("6.1.0-18-amd64" gives "6.1.0"), missing ones as 0.
QString versionTriple() {
  static const QString triple = [] {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
    const auto number = [&m](int i) { return m.captured(i).isEmpty() ? QStringLiteral("0") : m.captured(i); };
    return QStringLiteral("%1.%2.%3").arg(number(1), number(2), number(3));
  }();
  return triple;
}

std::string utf8(const QString& text) { return text.toStdString(); }

// The computer's hardware model, as the firmware describes it; empty when unknown.
QString hardwareModel() {
  QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

}  // namespace

AbstractProtoDelegate::AbstractProtoDelegate(const QString& urlPath, const QByteArray& httpMethod)
    : mMethod(httpMethod) {
  QString path = urlPath;
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  mUrl = safeURLWithString(QString::fromLatin1(kApiPath) + path, ServerUtil::serverURL()).value_or(QUrl());
}

AbstractProtoDelegate::AbstractProtoDelegate(const QUrl& url, const QByteArray& httpMethod)
    : mUrl(url), mMethod(httpMethod) {}

std::optional<URLRequest> AbstractProtoDelegate::createRequest(Error*) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(mUrl);
  request.setHttpMethod(mMethod);
  request.setValue(QStringLiteral("application/octet-stream"), QStringLiteral("Content-Type"));
  prepareRequest(request);
  return request;
}

void AbstractProtoDelegate::prepareRequest(URLRequest& request) {
  const auto message = buildMessage();
  if (!message) return;
  QByteArray body(qsizetype(message->ByteSizeLong()), Qt::Uninitialized);
  message->SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(body.data()));
  request.setHttpBody(body);
}

void AbstractProtoDelegate::fillClient(proto::Common::Client& client) const {
  client.set_operatingsystemversion(utf8(versionTriple()));
  client.set_operatingsystemtype("Mac");
  client.set_clienttype("Ostrel");
  client.set_localecode(utf8(ServerUtil::composeLocaleForServer()));
}

void AbstractProtoDelegate::fillBasicUnit(proto::Common::BasicUnitInfo& unit, const UnitDescription& device) const {
  unit.set_unitid(qint64(device.unitId));
  if (device.serialNumber) unit.set_serialnumber(utf8(*device.serialNumber));
  if (device.firstFix != 0) unit.set_firstfix(device.firstFix);
  unit.set_supportsunicode(device.supportsUnicode());
}

void AbstractProtoDelegate::fillBasicUnit(proto::Common::BasicUnitInfo& unit, quint32 unitId) const {
  unit.set_unitid(qint64(unitId));
}

void AbstractProtoDelegate::fillFullUnit(proto::Common::FullUnitInfo& unit, const UnitDescription& device) const {
  unit.set_unitid(qint64(device.unitId));
  if (!device.softwarePartNumber.isEmpty()) unit.set_softwarepartnumber(utf8(device.softwarePartNumber));
  if (!device.softwareVersion.isEmpty()) unit.set_softwareversion(utf8(device.softwareVersion));
  if (device.firstFix != 0) unit.set_firstfix(device.firstFix);
  if (device.dataTypes) {
    for (const auto& type : *device.dataTypes) unit.add_supportedcontenttypes(utf8(type.name));
  }
  if (device.updateFiles) {
    for (const QString& partNumber : device.updateFiles->keys()) unit.add_currentpartnumbers(utf8(partNumber));
  }
}

void AbstractProtoDelegate::fillEventClientInfo(proto::Application::EventClientInfo& info) const {
  info.set_applicationname("Dodoze Ostrel");
  info.set_component("Service");
  const QString computer = platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
                               .stringForKey(QStringLiteral("computer_uuid"));
  if (!computer.isEmpty()) info.set_computerguid(utf8(computer));
  if (const auto bundle = DodozeBundles::ostrelServiceBundle(); bundle && !bundle->shortVersionString().isEmpty())
    info.set_applicationversion(utf8(bundle->shortVersionString()));
  info.set_operatingsystemversion(utf8(versionTriple()));
  info.set_operatingsystemtype("mac");
  info.set_localecode(utf8(QLocale::system().name()));
  if (const QString model = hardwareModel(); !model.isEmpty()) info.set_hardwarerevision(utf8(model));
}
