#pragma once
// The shared store of the sign-in tokens: device tokens under the unit id and account tokens
// under the customer GUID in the service ".cartography.mapupdate.ostrel.auth", IT-services
// data of devices under the unit id in ".cartography.mapupdate.ostrel.itauth" (both after the
// system's identifier prefix). It also holds the OAuth 1.0 consumer and fetches a device's IT
// tokens on demand.

#include "core/oauth/Keychain.h"
#include "core/oauth/OAuth1Signer.h"
#include "core/oauth/OAuthInfo.h"

#include <functional>
#include <memory>
#include <optional>

class OAuthUtil {
 public:
  static OAuthUtil& sharedInstance();

  static QString authService();    // "<prefix>cartography.mapupdate.ostrel.auth"
  static QString itAuthService();  // "<prefix>cartography.mapupdate.ostrel.itauth"
  static const QString kLabel;     // "Dodoze Ostrel"

  // The store behind the operations: the Secret Service by default; tests hand in their own.
  void setKeychain(std::shared_ptr<Keychain> keychain);
  std::shared_ptr<Keychain> keychain() const;

  oauth1::Consumer consumer() const;

  // Marks the stored country code as current, then stores the device's record.
  bool storeInfo(const OAuthInfo& info, quint32 unitId, Error* error);
  bool storeInfo(const OAuthInfo& info, const QString& key, Error* error);
  bool storeInfo(const ServicesOAuthInfo& info, const QString& key, Error* error);
  bool storeItInfo(const ITServicesData& info, const QString& key, Error* error);

  std::optional<OAuthInfo> retrieveInfoForDevice(quint32 unitId, Error* error);
  std::optional<OAuthInfo> retrieveInfoForKey(const QString& key, Error* error);
  std::optional<ServicesOAuthInfo> retrieveServicesInfoForKey(const QString& key, Error* error);
  std::optional<ITServicesData> retrieveItInfoForKey(const QString& key, Error* error);

  bool deleteInfoForDevice(quint32 unitId, Error* error);
  bool deleteInfoForKey(const QString& key, Error* error);
  bool deleteItInfoForKey(const QString& key, Error* error);

  bool updateKeychainEntryForDevice(quint32 unitId, Error* error);
  bool updateKeychainEntryForKey(const QString& key, Error* error);

  bool deviceHasKinexaAccount(quint32 unitId);

  using ItInfoBlock = std::function<void(const std::optional<ITServicesData>&, const std::optional<Error>&)>;
  // The device's IT-services data: the stored one at once, or fetched with the device's
  // fitness-service token (completion on the request layer's background queue), or nothing.
  void retrieveItInfoForDevice(quint32 unitId, ItInfoBlock completion);

 private:
  OAuthUtil();
  bool store(const QByteArray& archive, const QString& key, const QString& service, Error* error);
  std::optional<QByteArray> retrieve(const QString& key, const QString& service, Error* error);
  bool remove(const QString& key, const QString& service, Error* error);

  mutable std::mutex mMutex;
  std::shared_ptr<Keychain> mKeychain;
};
