#include "service/pellamService/operations/wifi/WifiQueueMakers.h"

#include "core/oauth/OAuthUtil.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"
#include "service/pellamService/operations/wifi/OauthSettingsOperations.h"
#include "service/pellamService/operations/wifi/WifiSettingsOperations.h"

namespace wifi_queues {
namespace {

// The device's own credentials: the sign-in kept for the unit and this program's consumer. None,
// with the error, while no sign-in is kept for it.
std::optional<OAuthInfoWifi> ownCredentials(quint32 unitID, Error* error) {
  Error readError;
  const std::optional<OAuthInfo> token = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitID, &readError);
  if (!token || !token->authKey() || !token->secret()) {
    if (error)
      *error = !readError.domain().isEmpty()
                   ? readError
                   : operationServiceError(kOperationNothingToQueueError,
                                           QStringLiteral("No sign-in is kept for unit %1").arg(unitID));
    return std::nullopt;
  }
  const oauth1::Consumer consumer = OAuthUtil::sharedInstance().consumer();
  return OAuthInfoWifi(consumer.key, consumer.secret, *token->authKey(), *token->secret());
}

}  // namespace

QueueContext::TokenResult queueWriteWifiSettings(QueueContext& context, const WriteWifiSettingsRequest& request,
                                                 const QueueContext::DevicePtr& device) {
  if (!request.oAuthInfo() || request.oAuthInfo()->isValid())
    return queueFileOperation<WriteWifiSettingsOperation>(context, device, request);
  Error error;
  const std::optional<OAuthInfoWifi> own = ownCredentials(device->unitID(), &error);
  if (!own) return error;
  WriteWifiSettingsRequest filled = request;
  filled.setOAuthInfo(*own);
  return queueFileOperation<WriteWifiSettingsOperation>(context, device, filled);
}

QueueContext::TokenResult queueWriteOauthSettings(QueueContext& context, const WriteOauthSettingsRequest& request,
                                                  const QueueContext::DevicePtr& device) {
  if (request.oAuthInfo().isValid())
    return queueFileOperation<WriteOauthSettingsOperation>(context, device, request.oAuthInfo());
  Error error;
  const std::optional<OAuthInfoWifi> own = ownCredentials(device->unitID(), &error);
  if (!own) return error;
  return queueFileOperation<WriteOauthSettingsOperation>(context, device,
                                                         WriteOauthSettingsRequest(*own, request.unitID()).oAuthInfo());
}

}  // namespace wifi_queues
