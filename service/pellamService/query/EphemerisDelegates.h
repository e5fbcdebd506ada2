#pragma once
// Satellite ephemeris data for a device's GPS receiver from the Ravik API service, one query
// per receiver family:
// - MtkEphemerisDelegate: GET "ephemeris/cpe/mtk/segments?segments=<n>", a JSON array of
//   objects whose "data" holds the Base64 of one segment; the result joins the segments.
// - SonyEphemerisDelegate: GET "ephemeris/cpe/sony?coverage=<days>", the file's bytes as sent.
// The caller is named by the IT-services access token ("Authorization: Bearer ...") when there
// is one, else by the device headers "x-dodoze-sw-part-number" and "x-dodoze-unit-id"; neither
// is ever logged. Requests go only to https (or plain http on loopback). An answer that holds
// no data fails, so nothing empty is handed on to be written to the device.

#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthInfo.h"

#include <QString>
#include <optional>

class EphemerisDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  quint64 unitId() const { return mUnitId; }
  const QString& softwarePartNumber() const { return mSoftwarePartNumber; }
  const std::optional<ServicesOAuthInfo>& ITOAuth() const { return mITOAuth; }

  // Nothing, with the error ("ServerRequest", kServerRequestNoRequestError), when the service's
  // address is neither https nor loopback.
  std::optional<URLRequest> createRequest(Error* error) override;

 protected:
  EphemerisDelegate(const char* name, quint64 unitId, QString softwarePartNumber,
                    std::optional<ServicesOAuthInfo> itOAuth);
  // The path and query under the Ravik API base URL.
  virtual QString relativePath() const = 0;
  // The failure of an answer without data.
  Error noDataError() const;

 private:
  const char* mName;
  quint64 mUnitId;
  QString mSoftwarePartNumber;
  std::optional<ServicesOAuthInfo> mITOAuth;
};

class MtkEphemerisDelegate : public EphemerisDelegate {
 public:
  MtkEphemerisDelegate(quint64 unitId, QString softwarePartNumber, std::optional<ServicesOAuthInfo> itOAuth,
                       quint64 segments);
  quint64 segments() const { return mSegments; }

  // A QByteArray of the decoded segments in array order. Fails with the JSON reader's error
  // (domain NSCocoaErrorDomain, 3840) for a body that is not JSON, with ("ServerRequest", 0)
  // for JSON of another shape and when the segments hold no bytes.
  std::optional<QByteArray> translateBody(const QByteArray& data, Error* error) override;

 protected:
  QString relativePath() const override;

 private:
  quint64 mSegments;
};

class SonyEphemerisDelegate : public EphemerisDelegate {
 public:
  SonyEphemerisDelegate(quint64 unitId, QString softwarePartNumber, std::optional<ServicesOAuthInfo> itOAuth,
                        QString days);
  const QString& days() const { return mDays; }

  // The body unchanged; ("ServerRequest", 0) when it is empty.
  std::optional<QByteArray> translateBody(const QByteArray& data, Error* error) override;

 protected:
  QString relativePath() const override;

 private:
  QString mDays;
};
