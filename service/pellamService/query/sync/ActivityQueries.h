#pragma once
// Two small queries of the fitness web service around the uploads, both OAuth 1.0 signed with
// the device's token and sent to its API base URL (ServerUtil::kinexaURL):
//
//   GetMatchesDelegate       POST "activity-search-service-1.2/json/matchesByDeviceId?deviceId=<unit>
//                            &externalIds=<id>..." with the same query text as its form body: which
//                            of the device's activity files the service holds already. Its answer
//                            is a MatchesResponse.
//   HasMultiTrackerDelegate  GET "device-service/deviceservice/multiple-activity-trackers": whether
//                            the account has more than one activity tracker (a text read as a
//                            boolean).
//
// Only 200 and 204 reach the answer; every other status fails with HttpStatusCodeErrorDomain.
// The ids travel in the address, so a long list is asked in batches (GetMatchesDelegate::batches)
// whose query text stays under kMaxMatchesQueryText characters, well below the 8 KB request line
// most servers take.

#include "core/oauth/OAuthInfo.h"
#include "service/pellamService/query/sync/SyncQuery.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

class Match {
 public:
  Match() = default;
  // "deletedMatch" (any value but null) and "activityId" inside the object under "match".
  explicit Match(const QJsonObject& json);

  const std::optional<QJsonValue>& deleted() const { return mDeleted; }
  void setDeleted(const std::optional<QJsonValue>& value) { mDeleted = value; }
  const std::optional<QString>& activityId() const { return mActivityId; }
  void setActivityId(const std::optional<QString>& value) { mActivityId = value; }
  // Neither an activity nor a deletion: the file is new to the service.
  bool isNew() const { return !mActivityId && !mDeleted; }

 private:
  std::optional<QJsonValue> mDeleted;
  std::optional<QString> mActivityId;
};

class MatchesResponse {
 public:
  MatchesResponse() = default;
  // One entry per member of "matches" (nothing when that is no object); a member whose value is
  // no object gives a Match without either field.
  explicit MatchesResponse(const QJsonObject& json);

  const QHash<QString, Match>& matches() const { return mMatches; }
  void setMatches(const QHash<QString, Match>& matches) { mMatches = matches; }
  // The other answer's entries join these (its entry wins for an id in both).
  void merge(const MatchesResponse& other) { mMatches.insert(other.mMatches); }

 private:
  QHash<QString, Match> mMatches;
};

class GetMatchesDelegate : public TypedQuery<MatchesResponse> {
 public:
  GetMatchesDelegate(quint32 unitID, QStringList externalIds) : mUnitID(unitID), mIds(std::move(externalIds)) {}

  // "deviceId=<unit>" and "&externalIds=<id>" for each id in order, each id unchanged.
  QString queryText() const;
  // The ids in order, cut into runs whose query text for unitID stays within kMaxMatchesQueryText
  // (an id too long on its own still gets a run of its own); none for no ids.
  static QList<QStringList> batches(quint32 unitID, const QStringList& ids);
  static constexpr qsizetype kMaxMatchesQueryText = 4000;
  // Nothing, with the keychain's error, when the device's token cannot be read.
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<MatchesResponse> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitID;
  QStringList mIds;
};

class HasMultiTrackerDelegate : public TypedQuery<bool> {
 public:
  explicit HasMultiTrackerDelegate(OAuthInfo oauth) : mOAuth(std::move(oauth)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  // The body as UTF-8 text read as a boolean (textIsTrue); never an error.
  std::optional<bool> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) override;
  // After leading white space, a sign and leading zeros: true when the text begins with Y, T
  // (either case) or a digit 1 to 9. Text that is not valid UTF-8 counts as empty.
  static bool textIsTrue(const QByteArray& body);

 private:
  OAuthInfo mOAuth;
};
