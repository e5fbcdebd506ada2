#include "client/UI/Shared/StoreSignIn.h"

#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/WlcHelper.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QDialog>
#include <QPointer>

namespace store_sign_in {

QString customerGuid(const ITServicesData& data) {
  return data.oauthInfo().customerId().isEmpty() ? data.customerId() : data.oauthInfo().customerId();
}

QString keyOf(quint32 unitId) { return QString::number(unitId); }

void restore(OAuthUtil& oauthUtil, quint32 unitId, QWidget* page, Done done) {
  const std::optional<ITServicesData> stored = oauthUtil.retrieveItInfoForKey(keyOf(unitId), nullptr);
  if (!stored) return done(std::nullopt);
  QPointer<QWidget> alive(page);
  OAuthUtil* util = &oauthUtil;
  WlcHelper::handlePartnerAccountWithCustomerId(
      stored->customerId(), stored->oauthInfo().accessToken(),
      [alive, util, unitId, stored, done](bool proceed, const std::optional<Error>&) {
        if (!alive) return;
        if (proceed) return done(stored);
        util->deleteItInfoForKey(keyOf(unitId), nullptr);
        done(std::nullopt);
      });
}

void showSheet(QWidget* page, const std::shared_ptr<const ClientDevice>& device, Done done) {
  auto config = std::make_shared<SSOConfig>(kSsoStateCreateAccountShown);
  const std::optional<Capabilities>& caps = device ? device->capabilities() : std::nullopt;
  config->setOptInChecked(!(caps && caps->supportsAutoOemUpdates()));
  QDialog* sheet =
      doors::open<doors::StoreSignInWindow>(page ? page->window() : nullptr, {.config = SignInConfigArgument{config}});
  if (!sheet) return done(std::nullopt);
  QPointer<QWidget> alive(page);
  safeBeginSheet(sheet, page, [alive, done](QDialog* ended, int code) {
    const std::optional<ITServicesData> result = storeSignInOf(ended);
    ended->deleteLater();
    if (!alive) return;
    done(code == 1 ? result : std::nullopt);
  });
}

void signInForDevice(QWidget* page, const std::shared_ptr<const ClientDevice>& device, OAuthUtil& oauthUtil,
                     const char* logName, Done done) {
  QPointer<QWidget> alive(page);
  OAuthUtil* util = &oauthUtil;
  const std::string name(logName);
  showSheet(page, device, [alive, device, util, name, done](const std::optional<ITServicesData>& data) {
    if (!data) return done(std::nullopt);
    const quint32 unit = device ? device->unitID() : 0;
    auto checkPartner = [alive, util, unit, data, done] {
      if (!alive) return;
      WlcHelper::handlePartnerAccountWithCustomerId(
          data->customerId(), data->oauthInfo().accessToken(),
          [alive, util, unit, data, done](bool proceed, const std::optional<Error>&) {
            if (!alive) return;
            if (!proceed) return done(std::nullopt);
            util->storeItInfo(*data, keyOf(unit), nullptr);
            done(data);
          });
    };
    if (!device) return checkPartner();
    registerDevice(*device, data->email(), name.c_str(), checkPartner);
  });
}

void registerDevice(const ClientDevice& device, const QString& email, const char* logName, std::function<void()> then) {
  const quint32 unit = device.unitID();
  const std::string name(logName);
  performTypedRequest(
      std::make_shared<RegisterDeviceDelegate>(UnitDescription::fromDevice(device), email, false),
      [name, unit, email, then](const std::optional<std::monostate>&, const std::optional<Error>& error) {
        if (error) {
          DLOG_ERROR("{}: Error registering device {}: {}", name, unit, error->localizedDescription());
        } else {
          DLOG_INFO("{}: Registered device {}", name, unit);
          if (IPCServiceProtocol* service = ServiceClient::shared().service())
            service->setDeviceRegistrationEmail(email, unit);
        }
        then();
      });
}

}  // namespace store_sign_in
