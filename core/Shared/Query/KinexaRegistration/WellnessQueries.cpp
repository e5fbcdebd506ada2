#include "core/Shared/Query/KinexaRegistration/WellnessQueries.h"

#include "core/Shared/Query/KinexaRegistration/KinexaQuery.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "platform/Bundle.h"

#include <QJsonValue>
#include <QLocale>
#include <cstring>

namespace {

std::optional<QString> optionalText(const QJsonObject& object, const char* key) {
  return SafeJSON::safeStringForKey(object, QLatin1String(key));
}

QJsonValue valueOrNull(const std::optional<QString>& text) {
  return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

qint64 timeOrUnknown(const QJsonObject& sleep, const char* key) {
  return SafeJSON::safeIntegerForKey<qint64>(sleep, QLatin1String(key)).value_or(-1);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

WellnessData::WellnessData(std::optional<QString> unitPreference, std::optional<QString> gender, double heightPrimary,
                           double weight, qint64 activityLevel, qint64 sleepSecondsFromMidnight,
                           qint64 wakeSecondsFromMidnight, std::optional<QString> birthdate,
                           std::optional<QString> timeFormat, std::optional<QString> dateFormat,
                           std::optional<QString> handedness)
    : mUnitPreference(std::move(unitPreference)),
      mGender(std::move(gender)),
      mHeight(heightPrimary),
      mWeight(weight),
      mActivityLevel(activityLevel),
      mSleepSecondsFromMidnight(sleepSecondsFromMidnight),
      mWakeSecondsFromMidnight(wakeSecondsFromMidnight),
      mBirthdate(std::move(birthdate)),
      mTimeFormat(std::move(timeFormat)),
      mDateFormat(std::move(dateFormat)),
      mHandedness(std::move(handedness)) {}

WellnessData WellnessData::initWithJSON(const QJsonObject& reply) {
  WellnessData data;
  const QJsonObject user = reply.value(QStringLiteral("userData")).toObject();
  data.mUnitPreference = optionalText(user, "measurementSystem");
  data.mGender = optionalText(user, "gender");
  data.mBirthdate = optionalText(user, "birthDate");
  data.mTimeFormat = optionalText(user, "timeFormat");
  data.mDateFormat = optionalText(user, "dateFormat");
  data.mHandedness = optionalText(user, "handedness");
  data.mHeight = SafeJSON::safeNumberForKey(user, QStringLiteral("height")).value_or(0);
  data.mWeight = SafeJSON::safeNumberForKey(user, QStringLiteral("weight")).value_or(0);
  data.mActivityLevel = SafeJSON::safeIntegerForKey<qint64>(user, QStringLiteral("activityLevel")).value_or(0);
  const QJsonObject sleep = reply.value(QStringLiteral("userSleep")).toObject();
  data.mSleepSecondsFromMidnight = timeOrUnknown(sleep, "sleepTime");
  data.mWakeSecondsFromMidnight = timeOrUnknown(sleep, "wakeTime");
  return data;
}

QByteArray WellnessData::toJSONDataWithUserName(const QString& userName) const {
  QJsonObject user{{QStringLiteral("gender"), valueOrNull(mGender)},
                   {QStringLiteral("weight"), mWeight},
                   {QStringLiteral("height"), mHeight},
                   {QStringLiteral("birthDate"), valueOrNull(mBirthdate)},
                   {QStringLiteral("measurementSystem"), valueOrNull(mUnitPreference)},
                   {QStringLiteral("activityLevel"), mActivityLevel},
                   {QStringLiteral("timeFormat"), valueOrNull(mTimeFormat)}};
  if (mHandedness) user.insert(QStringLiteral("handedness"), *mHandedness);
  const QJsonObject sleep{{QStringLiteral("sleepTime"), mSleepSecondsFromMidnight},
                          {QStringLiteral("wakeTime"), mWakeSecondsFromMidnight}};
  return kinexa::compactJson(
      {{QStringLiteral("id"), userName}, {QStringLiteral("userData"), user}, {QStringLiteral("userSleep"), sleep}});
}

bool operator==(const WellnessData& a, const WellnessData& b) {
  return a.mUnitPreference == b.mUnitPreference && a.mGender == b.mGender && sameBits(a.mHeight, b.mHeight) &&
         sameBits(a.mWeight, b.mWeight) && a.mActivityLevel == b.mActivityLevel &&
         a.mSleepSecondsFromMidnight == b.mSleepSecondsFromMidnight &&
         a.mWakeSecondsFromMidnight == b.mWakeSecondsFromMidnight && a.mBirthdate == b.mBirthdate &&
         a.mTimeFormat == b.mTimeFormat && a.mDateFormat == b.mDateFormat && a.mHandedness == b.mHandedness;
}

std::optional<URLRequest> GetWellnessDataDelegate::createRequest(Error* error) {
  auto request = kinexa::signedRequest(QStringLiteral("userprofile-service/userprofile/user-settings?id=") +
                                           encodeComponent(mOAuth.username().value_or(QString())),
                                       "GET", mOAuth, "GetWellnessDataDelegate", error);
  if (request) request->prepare();
  return request;
}

std::optional<WellnessData> GetWellnessDataDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto json = query::parseJson(data, error, "GetWellnessDataDelegate");
  if (!json) return {};
  return WellnessData::initWithJSON(json->object());
}

std::optional<URLRequest> WellnessDataDelegate::createRequest(Error* error) {
  auto request = kinexa::signedRequest(QStringLiteral("userprofile-service/userprofile/user-settings"), "PUT", mOAuth,
                                       "WellnessDataDelegate", error);
  if (!request) return std::nullopt;
  request->setValue(platform::Bundle::main().shortVersionString(), QStringLiteral("X-app-ver"));
  request->setValue(QLocale::system().name(), QStringLiteral("X-lang"));
  request->setHttpBody(mData.toJSONDataWithUserName(mOAuth.username().value_or(QString())));
  request->prepare();
  return request;
}
