#pragma once
// Fitness-service sign-in credentials for a device, the request that writes them to the device
// and the reader of the device's answer file. All three cross the IPC connection by copy.

#include "ipc-coder/IPCCoder.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The OAuth 1.0 credentials a device needs to upload by itself. isValid() is fixed at
// construction: true exactly when all four strings were given.
class OAuthInfoWifi {
 public:
  static constexpr char kClassName[] = "OAuthInfoWifi";

  OAuthInfoWifi() = default;
  OAuthInfoWifi(QString consumerKey, QString consumerSecret, QString oauthToken, QString oauthSecret);

  const QString& consumerKey() const { return mConsumerKey; }
  const QString& consumerSecret() const { return mConsumerSecret; }
  const QString& oauthToken() const { return mOauthToken; }
  const QString& oauthSecret() const { return mOauthSecret; }
  bool isValid() const { return mIsValid; }

  bool operator==(const OAuthInfoWifi&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mConsumerKey);
    c.codeString(s.mConsumerSecret);
    c.codeString(s.mOauthToken);
    c.codeString(s.mOauthSecret);
    c.codeBool(s.mIsValid);
  }
  CODED_RECORD_FROM_FIELDS(OAuthInfoWifi)

 private:
  QString mConsumerKey;
  QString mConsumerSecret;
  QString mOauthToken;
  QString mOauthSecret;
  bool mIsValid = false;
};

class WriteOauthSettingsRequest {
 public:
  static constexpr char kClassName[] = "WriteOauthSettingsRequest";

  WriteOauthSettingsRequest() = default;
  WriteOauthSettingsRequest(OAuthInfoWifi oauth, quint32 unitID) : mUnitID(unitID), mOAuthInfo(std::move(oauth)) {}

  quint32 unitID() const { return mUnitID; }
  const OAuthInfoWifi& oAuthInfo() const { return mOAuthInfo; }

  bool operator==(const WriteOauthSettingsRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mOAuthInfo);
  }
  CODED_RECORD_FROM_FIELDS(WriteOauthSettingsRequest)

 private:
  quint32 mUnitID = 0;
  OAuthInfoWifi mOAuthInfo;
};

class ReadOauthSettingsResponse {
 public:
  static constexpr char kClassName[] = "ReadOauthSettingsResponse";

  ReadOauthSettingsResponse() = default;
  explicit ReadOauthSettingsResponse(bool needsCredentials) : mNeedsCredentials(needsCredentials) {}

  // Reads the device's enciphered sign-in answer file. Failures (an empty file, bytes that do
  // not parse) give none and store an error of code 212 through `error` when one is given.
  static std::optional<ReadOauthSettingsResponse> responseWithEncryptedOauthOutputData(const QByteArray& data,
                                                                                       quint32 unitId, Error* error);
  // The deciphered bytes (empty when the cipher rejects them); an empty input is an error.
  static std::optional<QByteArray> decryptData(const QByteArray& data, quint32 unitId, Error* error = nullptr);

  bool needsCredentials() const { return mNeedsCredentials; }

  bool operator==(const ReadOauthSettingsResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeBool(s.mNeedsCredentials);
  }
  CODED_RECORD_FROM_FIELDS(ReadOauthSettingsResponse)

 private:
  bool mNeedsCredentials = false;
};

void registerOauthSettingsRecordClasses();
