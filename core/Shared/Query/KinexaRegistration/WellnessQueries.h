#pragma once
// The user's body and sleep settings on the fitness service: the WellnessData record (crosses
// the IPC connection by copy, the doubles bit for bit) with its JSON reader and writer, and the
// signed read and write queries:
//   GetWellnessDataDelegate  GET "userprofile-service/userprofile/user-settings?id=<user name>":
//                            WellnessData;
//   WellnessDataDelegate     PUT "userprofile-service/userprofile/user-settings": the reply data.

#include "core/Shared/Query/RecordCoding.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthInfo.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonObject>

class WellnessData {
 public:
  static constexpr char kClassName[] = "WellnessData";

  WellnessData() = default;
  WellnessData(std::optional<QString> unitPreference, std::optional<QString> gender, double heightPrimary,
               double weight, qint64 activityLevel, qint64 sleepSecondsFromMidnight, qint64 wakeSecondsFromMidnight,
               std::optional<QString> birthdate, std::optional<QString> timeFormat, std::optional<QString> dateFormat,
               std::optional<QString> handedness);
  // From a reply object: "userData" and "userSleep" (times -1 when unknown).
  static WellnessData initWithJSON(const QJsonObject& reply);
  // {"id": user name, "userData": {...}, "userSleep": {...}} as compact UTF-8 JSON; the date
  // format is not written, handedness only when there is one, missing texts as null.
  QByteArray toJSONDataWithUserName(const QString& userName) const;

  const std::optional<QString>& unitPreference() const { return mUnitPreference; }
  const std::optional<QString>& gender() const { return mGender; }
  double height() const { return mHeight; }
  double weight() const { return mWeight; }
  qint64 activityLevel() const { return mActivityLevel; }
  qint64 sleepSecondsFromMidnight() const { return mSleepSecondsFromMidnight; }
  qint64 wakeSecondsFromMidnight() const { return mWakeSecondsFromMidnight; }
  const std::optional<QString>& birthdate() const { return mBirthdate; }
  const std::optional<QString>& timeFormat() const { return mTimeFormat; }
  const std::optional<QString>& dateFormat() const { return mDateFormat; }
  const std::optional<QString>& handedness() const { return mHandedness; }

  // Field by field; the doubles compare by their bits.
  friend bool operator==(const WellnessData& a, const WellnessData& b);

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    record_coding::codeOptionalString(c, s.mUnitPreference);
    record_coding::codeOptionalString(c, s.mGender);
    c.codeDouble(s.mHeight);
    c.codeDouble(s.mWeight);
    c.codeInt64(s.mActivityLevel);
    c.codeInt64(s.mSleepSecondsFromMidnight);
    c.codeInt64(s.mWakeSecondsFromMidnight);
    record_coding::codeOptionalString(c, s.mBirthdate);
    record_coding::codeOptionalString(c, s.mTimeFormat);
    record_coding::codeOptionalString(c, s.mDateFormat);
    record_coding::codeOptionalString(c, s.mHandedness);
  }
  CODED_RECORD_FROM_FIELDS(WellnessData)

 private:
  std::optional<QString> mUnitPreference;
  std::optional<QString> mGender;
  double mHeight = 0;
  double mWeight = 0;
  qint64 mActivityLevel = 0;
  qint64 mSleepSecondsFromMidnight = -1;
  qint64 mWakeSecondsFromMidnight = -1;
  std::optional<QString> mBirthdate;
  std::optional<QString> mTimeFormat;
  std::optional<QString> mDateFormat;
  std::optional<QString> mHandedness;
};

class GetWellnessDataDelegate : public ServerRequestDelegate {
 public:
  // The settings are the signed-in user's; the unit is the caller's context.
  GetWellnessDataDelegate(quint32 /*unitId*/, OAuthInfo oauth) : mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  OAuthInfo mOAuth;
};

class WellnessDataDelegate : public ServerRequestDelegate {
 public:
  WellnessDataDelegate(WellnessData data, quint32 /*unitId*/, OAuthInfo oauth)
      : mData(std::move(data)), mOAuth(std::move(oauth)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error*) override { return data; }

 private:
  WellnessData mData;
  OAuthInfo mOAuth;
};

void registerWellnessRecordClasses();
