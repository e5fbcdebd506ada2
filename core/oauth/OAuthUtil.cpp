#include "core/oauth/OAuthUtil.h"

#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/oauth/WebCredentials.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

const QString OAuthUtil::kLabel = QStringLiteral("Dodoze Ostrel");

QString OAuthUtil::authService() {
  return QString::fromLatin1(kDodozeIdentifierPrefix) + QStringLiteral("cartography.mapupdate.ostrel.auth");
}

QString OAuthUtil::itAuthService() {
  return QString::fromLatin1(kDodozeIdentifierPrefix) + QStringLiteral("cartography.mapupdate.ostrel.itauth");
}

OAuthUtil& OAuthUtil::sharedInstance() {
  static auto* instance = new OAuthUtil();  // lives for the whole run
  return *instance;
}

OAuthUtil::OAuthUtil() = default;

void OAuthUtil::setKeychain(std::shared_ptr<Keychain> keychain) {
  std::lock_guard lock(mMutex);
  mKeychain = std::move(keychain);
}

std::shared_ptr<Keychain> OAuthUtil::keychain() const {
  std::lock_guard lock(mMutex);
  if (!mKeychain) const_cast<OAuthUtil*>(this)->mKeychain = std::make_shared<SecretServiceKeychain>();
  return mKeychain;
}

oauth1::Consumer OAuthUtil::consumer() const {
  return {WebCredentials::consumerKey(), WebCredentials::consumerSecret()};
}

bool OAuthUtil::store(const QByteArray& archive, const QString& key, const QString& service, Error* error) {
  if (key.isEmpty() || service.isEmpty()) {
    DLOG_WARN("OauthUtil: failed to store OAuth");
    if (error)
      *error = Error::errorWithDomain(QString::fromLatin1(kKeychainErrorDomain), kKeychainParamError,
                                      QStringLiteral("No key to store the tokens under."));
    return false;
  }
  // Written in place: the old item stays until the new one is stored.
  if (!keychain()->write(service, key, archive, kLabel, error)) {
    DLOG_WARN("OauthUtil: failed to store OAuth");
    return false;
  }
  DLOG_INFO("OAuthUtil: successfully stored OAuth");
  return true;
}

std::optional<QByteArray> OAuthUtil::retrieve(const QString& key, const QString& service, Error* error) {
  Error failure;
  std::optional<QByteArray> result = keychain()->read(service, key, &failure);
  if (!result && !failure.domain().isEmpty()) {
    DLOG_WARN("OAuthUtil: keychain read failed with status {}: {}", failure.code(), failure.localizedDescription());
    failure.assignTo(error);
  }
  return result;
}

bool OAuthUtil::remove(const QString& key, const QString& service, Error* error) {
  if (!keychain()->remove(service, key, error)) {
    DLOG_WARN("OAuthUtil: error deleting OAuth");
    return false;
  }
  DLOG_INFO("OAuthUtil: successfully deleted OAuth");
  return true;
}

bool OAuthUtil::storeInfo(const OAuthInfo& info, quint32 unitId, Error* error) {
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setBool(true, QStringLiteral("GeolocationValidKey"));
  return storeInfo(info, QString::number(unitId), error);
}

bool OAuthUtil::storeInfo(const OAuthInfo& info, const QString& key, Error* error) {
  return store(info.archive(), key, authService(), error);
}

bool OAuthUtil::storeInfo(const ServicesOAuthInfo& info, const QString& key, Error* error) {
  return store(info.archive(), key, authService(), error);
}

bool OAuthUtil::storeItInfo(const ITServicesData& info, const QString& key, Error* error) {
  return store(info.archive(), key, itAuthService(), error);
}

std::optional<OAuthInfo> OAuthUtil::retrieveInfoForDevice(quint32 unitId, Error* error) {
  return retrieveInfoForKey(QString::number(unitId), error);
}

std::optional<OAuthInfo> OAuthUtil::retrieveInfoForKey(const QString& key, Error* error) {
  const auto data = retrieve(key, authService(), error);
  return data ? OAuthInfo::fromArchive(*data) : std::nullopt;
}

std::optional<ServicesOAuthInfo> OAuthUtil::retrieveServicesInfoForKey(const QString& key, Error* error) {
  const auto data = retrieve(key, authService(), error);
  return data ? ServicesOAuthInfo::fromArchive(*data) : std::nullopt;
}

std::optional<ITServicesData> OAuthUtil::retrieveItInfoForKey(const QString& key, Error* error) {
  const auto data = retrieve(key, itAuthService(), error);
  return data ? ITServicesData::fromArchive(*data) : std::nullopt;
}

bool OAuthUtil::deleteInfoForDevice(quint32 unitId, Error* error) {
  return deleteInfoForKey(QString::number(unitId), error);
}
bool OAuthUtil::deleteInfoForKey(const QString& key, Error* error) { return remove(key, authService(), error); }
bool OAuthUtil::deleteItInfoForKey(const QString& key, Error* error) { return remove(key, itAuthService(), error); }

bool OAuthUtil::updateKeychainEntryForDevice(quint32 unitId, Error* error) {
  return updateKeychainEntryForKey(QString::number(unitId), error);
}

bool OAuthUtil::updateKeychainEntryForKey(const QString& key, Error* error) {
  const auto data = retrieve(key, authService(), error);
  if (!data) return false;
  return store(*data, key, authService(), error);
}

bool OAuthUtil::deviceHasKinexaAccount(quint32 unitId) {
  Error error;
  const auto info = retrieveInfoForDevice(unitId, &error);
  if (!info) {
    if (!error.domain().isEmpty())
      DLOG_WARN("OAuthUtil: reading the fitness-service account of device {} failed: {}", unitId,
                error.localizedDescription());
    else DLOG_INFO("OAuthUtil: device {} has no fitness-service account", unitId);
    return false;
  }
  return true;
}

void OAuthUtil::retrieveItInfoForDevice(quint32 unitId, ItInfoBlock completion) {
  Error error;
  if (auto stored = retrieveItInfoForKey(QString::number(unitId), &error)) {
    completion(stored, std::nullopt);
    return;
  }
  std::optional<OAuthInfo> info;
  if (deviceHasKinexaAccount(unitId)) info = retrieveInfoForDevice(unitId, nullptr);
  if (!info) {
    completion(std::nullopt, std::nullopt);
    return;
  }
  performTypedRequest(
      std::make_shared<KinexaTokenToITTokenDelegate>(unitId, *info),
      [completion](const std::optional<ITServicesData>& data, const std::optional<Error>& err) {
        completion(err ? std::nullopt : data, err);
      },
      true);
}
