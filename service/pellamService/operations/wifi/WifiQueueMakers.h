#pragma once
// The queue makers of the Wi-Fi family's writes (Wifi.operations) for the user interface, which
// may ask for the device's own credentials without sending them.

#include "service/pellamService/operations/QueueContext.h"

class WriteOauthSettingsRequest;
class WriteWifiSettingsRequest;

namespace wifi_queues {

// The networks of the request; when it asks for credentials without giving them (a device linked
// to the account that asks for them), with the device's own: its sign-in kept for the unit and
// this program's consumer. Refused with the keychain's error, or kOperationNothingToQueueError,
// while no sign-in is kept for the unit.
QueueContext::TokenResult queueWriteWifiSettings(QueueContext& context, const WriteWifiSettingsRequest& request,
                                                 const QueueContext::DevicePtr& device);
// The request's credentials; when they are not complete (the user interface names the unit
// only), the device's own, as above.
QueueContext::TokenResult queueWriteOauthSettings(QueueContext& context, const WriteOauthSettingsRequest& request,
                                                  const QueueContext::DevicePtr& device);

}  // namespace wifi_queues
