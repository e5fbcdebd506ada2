#include "service/pellamService/query/sync/ActivityQueries.h"

#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QStringDecoder>

namespace {

constexpr char kMatchesClass[] = "GetMatchesDelegate";
constexpr char kMultiTrackerClass[] = "HasMultiTrackerDelegate";

}  // namespace

Match::Match(const QJsonObject& json) {
  const QJsonValue deleted = json.value(QStringLiteral("deletedMatch"));
  if (!deleted.isUndefined() && !deleted.isNull()) mDeleted = deleted;
  const QJsonValue match = json.value(QStringLiteral("match"));
  if (match.isObject()) {
    const QJsonValue id = match.toObject().value(QStringLiteral("activityId"));
    if (!id.isUndefined() && !id.isNull())
      mActivityId = answer::text(id.isString() ? id.toString() : id.toVariant().toString(), u"activityId");
  }
}

MatchesResponse::MatchesResponse(const QJsonObject& json) {
  const QJsonValue matches = json.value(QStringLiteral("matches"));
  if (!matches.isObject()) return;
  const QJsonObject members = matches.toObject();
  for (auto it = members.begin(); it != members.end(); ++it)
    mMatches.insert(it.key(), it.value().isObject() ? Match(it.value().toObject()) : Match());
}

QString GetMatchesDelegate::queryText() const {
  QString text = QStringLiteral("deviceId=%1").arg(mUnitID);
  for (const QString& id : mIds) text += QStringLiteral("&externalIds=") + id;
  return text;
}

QList<QStringList> GetMatchesDelegate::batches(quint32 unitID, const QStringList& ids) {
  static const qsizetype kSeparator = QStringLiteral("&externalIds=").size();
  const qsizetype head = QStringLiteral("deviceId=%1").arg(unitID).size();
  QList<QStringList> runs;
  qsizetype length = head;
  for (const QString& id : ids) {
    const qsizetype more = kSeparator + id.size();
    if (runs.isEmpty() || (!runs.last().isEmpty() && length + more > kMaxMatchesQueryText)) {
      runs.append(QStringList());
      length = head;
    }
    runs.last().append(id);
    length += more;
  }
  return runs;
}

std::optional<URLRequest> GetMatchesDelegate::createRequest(Error* error) {
  Error readError;
  const auto info = OAuthUtil::sharedInstance().retrieveInfoForDevice(mUnitID, &readError);
  const QString text = queryText();
  const QUrl url = query::resolve(QStringLiteral("activity-search-service-1.2/json/matchesByDeviceId?") + text,
                                  ServerUtil::kinexaURL());
  auto request = query::signedRequest(url, info, mUnitID, kMatchesClass, error,
                                      info || readError.domain().isEmpty() ? nullptr : &readError);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QByteArrayLiteral("application/x-www-form-urlencoded"), QByteArrayLiteral("Content-Type"));
  request->setHttpBody(text.toUtf8());
  request->prepare();
  return request;
}

std::optional<MatchesResponse> GetMatchesDelegate::answer(const HTTPURLResponse&, const QByteArray& data,
                                                          Error* error) {
  const auto object = query::parseJsonObject(data, error);
  if (!object) return std::nullopt;
  return MatchesResponse(*object);
}

std::optional<URLRequest> HasMultiTrackerDelegate::createRequest(Error* error) {
  const QUrl url = query::resolve(QStringLiteral("device-service/deviceservice/multiple-activity-trackers"),
                                  ServerUtil::kinexaURL());
  auto request = query::signedRequest(url, mOAuth, 0, kMultiTrackerClass, error);
  if (!request) return std::nullopt;
  request->setHttpMethod("GET");
  request->setValue(QByteArrayLiteral("application/octet-stream"), QByteArrayLiteral("Content-Type"));
  request->prepare();
  return request;
}

bool HasMultiTrackerDelegate::textIsTrue(const QByteArray& body) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(body);
  if (decoder.hasError()) text.clear();
  return query::textReadsAsTrue(text);
}

std::optional<bool> HasMultiTrackerDelegate::answer(const HTTPURLResponse&, const QByteArray& data, Error*) {
  return textIsTrue(data);
}
