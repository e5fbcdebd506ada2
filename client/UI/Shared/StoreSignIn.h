#pragma once
// The store sign-in of one device as the purchase pages keep it: stored in the token store under
// the device's unit id in decimal, trusted only after the partner pricing check (a refused one is
// deleted), and taken through the store sign-in sheet ("ITServicesSsoWindowController"). Every
// completion runs once, on the main thread, and not after its page is gone.

#include "core/device/ClientDevice.h"
#include "core/oauth/OAuthInfo.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class OAuthUtil;
class QWidget;

namespace store_sign_in {

using Done = std::function<void(const std::optional<ITServicesData>& signIn)>;

// The customer GUID of a sign-in: its token set's customer id, else the sign-in's own.
QString customerGuid(const ITServicesData& data);
// The token-store key of a device.
QString keyOf(quint32 unitId);
// The stored sign-in of the device, once the partner check let it through; none when there is
// none or the check refused it (then it is deleted).
void restore(OAuthUtil& oauthUtil, quint32 unitId, QWidget* page, Done done);
// The sheet alone over the page (the opt-in box ticked unless the device updates itself through
// its maker's partner); its sign-in, or none when it ended otherwise.
void showSheet(QWidget* page, const std::shared_ptr<const ClientDevice>& device, Done done);
// Registers the device as a product of the account's e-mail (a failure is only logged, under
// `logName`); a registration that succeeded is recorded with the service as the device's
// registration e-mail, so its pages name the account. `then` runs either way.
void registerDevice(const ClientDevice& device, const QString& email, const char* logName, std::function<void()> then);
// The sheet, then the device registered to the account (a failure is only logged, under
// `logName`), then the partner check; the sign-in is stored for the device when it passes.
void signInForDevice(QWidget* page, const std::shared_ptr<const ClientDevice>& device, OAuthUtil& oauthUtil,
                     const char* logName, Done done);

}  // namespace store_sign_in
