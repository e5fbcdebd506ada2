#pragma once
// One activity file from the computer to one upload location of the fitness web service, and
// what the service answered.
//
//   UploadDelegate          POST of the file's bytes ("application/octet-stream") to the
//                           location's URL as the upload settings give it; "lastFile: true"
//                           only on the requests of the file marked last; OAuth 1.0 signed with
//                           the device's token for locations that need authentication (signed
//                           after method, headers and body are set), else unsigned.
//   ActivityStatusDelegate  GET of the status URL of an accepted upload, signed; its answer is
//                           the HTTP status, whatever it is.
//
// Status rule of an upload: an analytic upload takes every status as an answer; other uploads
// take 200 to 204 and 400, 401, 403, 406, 409, 412, 413, 415, 419; any other status fails the
// request with an error of HttpStatusCodeErrorDomain. The request layer's own rules come first
// (555, a wrong computer clock, a 403 with a body).

#include "core/oauth/OAuthInfo.h"
#include "service/pellamService/query/sync/SyncQuery.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>

class SyncUploadFile;

// The fitness service's own status and message code: the activity files were taken, but the
// device is not the user's active activity tracker.
inline constexpr int kUploadStatusNotActiveTracker = 419;
// The import message of a file the service holds already.
inline constexpr qint64 kUploadMessageAlreadyExists = 202;

// One element of "messages". Reading rules of the records below: an absent or null key leaves
// the field empty (a null text, 0, an empty list); an integer takes a JSON number (its fraction
// cut toward zero) or a text that begins with a decimal integer; a list that is no JSON array
// counts as absent and an element that is no JSON object is skipped.
class UploadMessage {
 public:
  UploadMessage() = default;
  explicit UploadMessage(const QJsonObject& json);
  const QString& content() const { return mContent; }
  qint64 code() const { return mCode; }

 private:
  QString mContent;
  qint64 mCode = 0;
};

// One element of "successes" or "failures".
class UploadOutcome {
 public:
  UploadOutcome() = default;
  explicit UploadOutcome(const QJsonObject& json);
  qint64 internalId() const { return mInternalId; }
  const QString& externalId() const { return mExternalId; }
  const QList<UploadMessage>& messages() const { return mMessages; }

 private:
  qint64 mInternalId = 0;
  QString mExternalId;
  QList<UploadMessage> mMessages;
};

// The object under "detailedImportResult".
class UploadDetailedImporterResult {
 public:
  UploadDetailedImporterResult() = default;
  explicit UploadDetailedImporterResult(const QJsonObject& json);
  qint64 uploadId() const { return mUploadId; }
  qint64 owner() const { return mOwner; }
  qint64 processingTime() const { return mProcessingTime; }
  const QString& ipAddress() const { return mIpAddress; }
  const QString& fileName() const { return mFileName; }
  const QList<UploadOutcome>& successes() const { return mSuccesses; }
  const QList<UploadOutcome>& failures() const { return mFailures; }

 private:
  qint64 mUploadId = 0;
  qint64 mOwner = 0;
  qint64 mProcessingTime = 0;
  QString mIpAddress;
  QString mFileName;
  QList<UploadOutcome> mSuccesses;
  QList<UploadOutcome> mFailures;
};

class UploadResponse {
 public:
  UploadResponse() = default;
  // `body`: the parsed JSON object of the answer, or nothing.
  UploadResponse(const HTTPURLResponse& response, const std::optional<QJsonObject>& body, bool analyticUpload);

  bool analyticUpload() const { return mAnalyticUpload; }
  const UploadDetailedImporterResult& detailedImportResult() const { return mDetailedImportResult; }
  qint64 responseCode() const { return mResponseCode; }
  // Milliseconds to wait before polling the status URL: "location-in-milliseconds", 0 without it.
  qint64 delayTime() const { return mDelayTime; }
  // "location"; nothing without it.
  const std::optional<QString>& statusUrl() const { return mStatusUrl; }
  // The body's "status" unchanged (JSON null included); nothing without the key or the body.
  const std::optional<QJsonValue>& status() const { return mStatus; }

 private:
  bool mAnalyticUpload = false;
  UploadDetailedImporterResult mDetailedImportResult;
  qint64 mResponseCode = 0;
  qint64 mDelayTime = 0;
  std::optional<QString> mStatusUrl;
  std::optional<QJsonValue> mStatus;
};

class UploadDelegate : public TypedQuery<UploadResponse> {
 public:
  // Signed with the device's token.
  UploadDelegate(quint64 unitID, std::shared_ptr<SyncUploadFile> file, QString url, OAuthInfo oauth,
                 bool analyticUpload);
  // Unsigned.
  UploadDelegate(quint64 unitID, std::shared_ptr<SyncUploadFile> file, QString url, bool analyticUpload);

  const std::shared_ptr<SyncUploadFile>& uploadFile() const { return mUploadFile; }
  const QString& url() const { return mUrl; }
  bool isAnalyticUpload() const { return mAnalyticUpload; }
  bool isSigned() const { return mOAuth.has_value(); }
  bool isLastFile() const { return mIsLastFile; }
  void setIsLastFile(bool value) { mIsLastFile = value; }
  // "URL: <url> File Path: <computer path>"
  QString description() const;

  // Whether an answer with this status, neither 200 nor 204, reaches answer().
  bool handleStatus(int status) override;
  static bool isAnswerStatus(int status, bool analyticUpload);

  // The body is the whole file at the computer path, read now; a file that cannot be read is
  // sent without a body.
  std::optional<URLRequest> createRequest(Error* error) override;
  // The answer; a body that is no JSON is logged and counts as absent. Never an error.
  std::optional<UploadResponse> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) override;

 private:
  quint64 mUnitID;
  std::shared_ptr<SyncUploadFile> mUploadFile;
  QString mUrl;
  std::optional<OAuthInfo> mOAuth;
  bool mAnalyticUpload;
  bool mIsLastFile = false;
};

class ActivityStatusDelegate : public TypedQuery<qint64> {
 public:
  ActivityStatusDelegate(QUrl url, OAuthInfo oauth) : mUrl(std::move(url)), mOAuth(std::move(oauth)) {}
  bool handleStatus(int) override { return true; }
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<qint64> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) override;

 private:
  QUrl mUrl;
  OAuthInfo mOAuth;
};
