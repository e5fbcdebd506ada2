#pragma once
// What the openers of the sign-in sheets read after a sheet ended with code 1, without the web
// page's code: the sheets are opened through their doors (Doors/SSODoors.h:
// "SignInWindowController" for the fitness account, "ITServicesSsoWindowController" for the
// store account) and the opener casts the window it got to one of these.

#include "client/UI/Shared/SSOConfig.h"
#include "core/Shared/Query/KinexaRegistration/WellnessQueries.h"
#include "core/account/Account.h"
#include "core/oauth/OAuthInfo.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"

#include <QMetaType>
#include <QObject>
#include <QVariantMap>
#include <optional>

inline constexpr char kKinexaSignInWindow[] = "SignInWindowController";
inline constexpr char kStoreSignInWindow[] = "ITServicesSsoWindowController";

// A configuration handed to a sheet through its door.
struct SignInConfigArgument {
  std::shared_ptr<SSOConfig> config;
};
Q_DECLARE_METATYPE(SignInConfigArgument)

// The configuration the arguments of a sign-in window ask for, as its stand-in carries them
// (doors::signInConfigOf of the arguments read back).
std::shared_ptr<SSOConfig> signInConfigFromArguments(const QVariantMap& arguments);

// What a fitness-account sign-in learned, copied from its exchanger on success.
struct KinexaSignInResults {
  std::optional<DodozeAccount> dodozeAccount;
  std::optional<OAuthInfoWifi> oauthInfoWifi;
  std::optional<WellnessData> wellnessData;
  QString kinexaName;
  std::optional<ReadWifiSettingsResponse> wifiResponse;
  QString shortName;
};

class KinexaSignInSheet {
 public:
  virtual ~KinexaSignInSheet() = default;
  virtual const KinexaSignInResults& results() const = 0;
};

class StoreSignInSheet {
 public:
  virtual ~StoreSignInSheet() = default;
  virtual const std::optional<ITServicesData>& result() const = 0;
};

// The store session a store sign-in sheet kept, read from the window its door opened: none when
// the window is not a store sign-in sheet or its sign-in did not complete.
inline std::optional<ITServicesData> storeSignInOf(const QObject* window) {
  const auto* sheet = dynamic_cast<const StoreSignInSheet*>(window);
  return sheet ? sheet->result() : std::nullopt;
}
