#include "core/operation/oauth/OauthSettings.h"

#include "TamberOauth.pb.h"
#include "core/util/ProvisioningCipher.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

OAuthInfoWifi::OAuthInfoWifi(QString consumerKey, QString consumerSecret, QString oauthToken, QString oauthSecret)
    : mConsumerKey(std::move(consumerKey)),
      mConsumerSecret(std::move(consumerSecret)),
      mOauthToken(std::move(oauthToken)),
      mOauthSecret(std::move(oauthSecret)),
      mIsValid(!mConsumerKey.isNull() && !mConsumerSecret.isNull() && !mOauthToken.isNull() && !mOauthSecret.isNull()) {
}

namespace {

// The device's answer (Tamber::Proto::Oauth::SetupDevice): its one flag, which it always writes.
constexpr utl::WireField kSetupDeviceFields[] = {utl::wireBool(1, true)};
constexpr utl::WireShape kSetupDevice{kSetupDeviceFields};

}  // namespace

std::optional<QByteArray> ReadOauthSettingsResponse::decryptData(const QByteArray& data, quint32 unitId, Error* error) {
  return utl::decryptProvisioningFile(data, unitId, "Failed to parse oauth file data.", utl::kOutputFileUnreadable,
                                      error);
}

std::optional<ReadOauthSettingsResponse> ReadOauthSettingsResponse::responseWithEncryptedOauthOutputData(
    const QByteArray& data, quint32 unitId, Error* error) {
  DLOG_INFO("Decrypting oauth data for {}", unitId);
  Error failure;
  std::optional<QByteArray> plain = decryptData(data, unitId, &failure);
  if (!plain) {
    DLOG_ERROR("ReadOauthSettingsResponse - Error decrypting OUT proto. Error - {}", failure);
    failure.assignTo(error);
    return std::nullopt;
  }
  const utl::WipedBytes bytes(std::move(*plain));
  Tamber::Proto::Oauth::SetupDevice message;
  if (!utl::parseShaped(message, bytes.bytes(), kSetupDevice)) {
    const QString text = QString::fromLatin1(utl::kOutputFileUnreadable);
    DLOG_ERROR("ReadOauthSettingsResponse - {}", text);
    vastelError(kVastelProvisioningFileError, text).assignTo(error);
    return std::nullopt;
  }
  return ReadOauthSettingsResponse(message.has_needs_credentials() && message.needs_credentials());
}
