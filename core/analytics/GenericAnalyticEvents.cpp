#include "core/analytics/GenericAnalyticEvents.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"

#include <QJsonArray>
#include <QJsonDocument>

QString GenericAnalyticEventsDelegate::formatTimeStamp(const QDateTime& time) {
  const QDateTime local = time.toLocalTime();
  const int offset = local.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject GenericAnalyticEventsDelegate::getJsonDictionary() const {
  QJsonArray events;
  for (const auto& event : mEventsRequest.events) {
    QJsonArray payload;
    for (const char byte : event.zippedPayload()) payload.append(int(quint8(byte)));
    events.append(QJsonObject{{QStringLiteral("eventType"), event.eventType()},
                              {QStringLiteral("timeStamp"), formatTimeStamp(event.timeStamp())},
                              {QStringLiteral("zippedPayload"), payload}});
  }
  return QJsonObject{{QStringLiteral("genericAnalyticEvents"), events}};
}

std::optional<URLRequest> GenericAnalyticEventsDelegate::createRequest(Error*) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(
      QStringLiteral("Lorvan/ProtobufApi/Analytics/ReportGenericAnalyticEvents"), ServerUtil::serverURL()));
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setHttpBody(QJsonDocument(getJsonDictionary()).toJson(QJsonDocument::Compact));
  return request;
}
