#include "service/pellamService/services/consent/ConsentService.h"

#include "UtilLib/StringAdditions.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/consent/ConsentDelegates.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/LocaleHelper.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/reporting/ClientUuid.h"
#include "service/pellamService/services/consent/ConsentRules.h"

#include <QFile>
#include <QLocale>
#include <QSet>

namespace {

bool isAccountConsent(ConsentType type) {
  return type == kConsentTypeKinexaUpload || type == kConsentTypeKinexaPrivacy || type == kConsentTypeGolfPrivacy;
}

// Sends the query; the reply comes on the request layer's background queue.
template <class Delegate>
void sendInBackground(std::shared_ptr<Delegate> query, TypedRequestBlock<typename Delegate::Result> block) {
  performTypedRequest(std::move(query), std::move(block), true);
}

}  // namespace

ConsentService& ConsentService::sharedInstance() {
  // Made on first use and never destroyed: answers may still arrive while the program ends.
  static ConsentService* instance = new ConsentService(ClientUuid::getClientUuid());
  return *instance;
}

ConsentService::ConsentService(QString clientGuid)
    : mClientGuid(std::move(clientGuid)),
      mClock([] { return QDateTime::currentDateTimeUtc(); }),
      mConsentRuleManager(std::make_unique<ConsentRuleManager>(*this)) {}

ConsentService::~ConsentService() = default;

void ConsentService::addConsentServiceDelegate(ConsentServiceDelegate* delegate) {
  if (delegate) mDelegates.add(delegate);
}

void ConsentService::removeConsentServiceDelegate(ConsentServiceDelegate* delegate) { mDelegates.remove(delegate); }

void ConsentService::setClock(std::function<QDateTime()> clock) {
  std::lock_guard lock(mCacheLock);
  mClock = std::move(clock);
}

QDateTime ConsentService::now() const { return mClock(); }

QString ConsentService::cacheKeyForUnit(quint32 unitId) {
  return ConsentUtil::getAccountIdForDevice(unitId).value_or(QString::number(unitId));
}

// --- memory cache

std::optional<ConsentCacheItem> ConsentService::getConsentCacheItemForDevice(quint32 unitId, ConsentType type) {
  const auto account = ConsentUtil::getAccountIdForDevice(unitId);
  const QString unitKey = QString::number(unitId);
  std::lock_guard lock(mCacheLock);
  const QDateTime current = now();
  for (const ConsentCacheItem& item : mConsentMemoryCache) {
    if (item.consentType() != type) continue;
    if (item.cacheKey() != unitKey && (!account || item.cacheKey() != *account)) continue;
    if (item.isValid(current)) return item;
  }
  return std::nullopt;
}

void ConsentService::saveResponseToCacheForKey(const QString& key, ConsentType type, ConsentState state) {
  if (key.isEmpty()) return;
  std::lock_guard lock(mCacheLock);
  mConsentMemoryCache.removeIf([&](const ConsentCacheItem& item) { return item.cacheKey() == key; });
  mConsentMemoryCache.append(ConsentCacheItem(key, type, state, now()));
}

// --- error store

QString ConsentService::consentErrorDatastoreFilePath() {
  return stringByAppendingPath(NonVol::appSupportPath(), QStringLiteral("ConsentErrorDatastore.plist"));
}

bool ConsentService::entryExistsInDataStore(const QString& key, ConsentType type) {
  const auto identifier = ConsentUtil::getConsentTypeString(type);
  if (!identifier || key.isEmpty()) return false;
  std::lock_guard lock(mErrorStoreLock);
  const QVariantMap store = platform::PropertyList::readDictionaryOrEmpty(consentErrorDatastoreFilePath());
  return store.value(key).toStringList().contains(*identifier);
}

void ConsentService::writeToConsentErrorDataStore(const QString& key, ConsentType type, bool success) {
  if (type == kConsentTypeAccountDeviceUpload || key.isEmpty()) return;
  const auto identifier = ConsentUtil::getConsentTypeString(type);
  if (!identifier) return;
  std::lock_guard lock(mErrorStoreLock);
  const QString path = consentErrorDatastoreFilePath();
  QVariantMap store = platform::PropertyList::readDictionaryForRewrite(path);
  QStringList identifiers = store.value(key).toStringList();
  identifiers.removeAll(*identifier);
  if (!success) identifiers.append(*identifier);
  if (identifiers.isEmpty()) {
    store.remove(key);
  } else {
    store.insert(key, identifiers);
  }
  if (store.isEmpty()) {
    QFile::remove(path);
  } else if (Error error; !platform::PropertyList::write(path, store, true, &error)) {
    DLOG_WARN("ConsentService - could not write the consent error store: {}", error);
  }
}

// --- reading

void ConsentService::notifiyListenersWithResult(const std::optional<GetConsentResponse>& result,
                                                const std::optional<Error>& error) {
  mDelegates.forEach([&](ConsentServiceDelegate* d) { d->getConsentComplete(result, error); });
}

void ConsentService::getConsent(const GetConsentRequest& request) {
  getConsent(request, [this](const std::optional<GetConsentResponse>& response, const std::optional<Error>& error) {
    notifiyListenersWithResult(response, error);
  });
}

void ConsentService::getConsent(const GetConsentRequest& request, GetConsentBlock completionBlock) {
  DLOG_INFO("ConsentService - getConsent:");
  const quint32 unit = request.unitId;
  const ConsentType type = request.consentType;
  const QString key = cacheKeyForUnit(unit);

  if ((type == kConsentTypeKinexaUpload || type == kConsentTypeAccountDeviceUpload) &&
      !OAuthUtil::sharedInstance().deviceHasKinexaAccount(unit)) {
    completionBlock(GetConsentResponse{type, kConsentStateRevoked, unit, key}, std::nullopt);
    return;
  }
  if (entryExistsInDataStore(key, type)) {
    completionBlock(GetConsentResponse{type, kConsentStateUnknown, unit, key}, std::nullopt);
    return;
  }
  if (request.cache) {
    if (const auto item = getConsentCacheItemForDevice(unit, type)) {
      completionBlock(GetConsentResponse{item->consentType(), item->consentState(), unit, item->cacheKey()},
                      std::nullopt);
      return;
    }
  }

  std::shared_ptr<TypedServerRequestDelegate<GetConsentResponse>> query;
  if (isAccountConsent(type) || type == kConsentTypeAccountDeviceUpload) {
    if (!ConsentUtil::getAccountIdForDevice(unit)) getAndSetDodozeAccountIdForDevice(unit);
    if (type == kConsentTypeAccountDeviceUpload) {
      query = std::make_shared<GetConsentForDeviceUploadDelegate>(unit);
    } else {
      query = std::make_shared<GetConsentForAccountDelegate>(unit, type);
    }
  } else if (type == kConsentTypeAutomotiveGeneral) {
    query = std::make_shared<GetConsentForDeviceDelegate>(unit, type, mClientGuid);
  } else {
    completionBlock(std::nullopt, std::nullopt);
    return;
  }

  sendInBackground(query, [this, type, unit, key, completionBlock](const std::optional<GetConsentResponse>& reply,
                                                                   const std::optional<Error>& error) {
    if (reply && !error) {
      if (reply->cacheKey) saveResponseToCacheForKey(*reply->cacheKey, type, reply->consentState);
      completionBlock(*reply, std::nullopt);
      return;
    }
    completionBlock(GetConsentResponse{type, kConsentStateFailed, unit, key}, error);
  });
}

void ConsentService::refreshConsent(const RefreshConsentRequest& request) {
  getConsent(GetConsentRequest{request.unitId, request.consentType, false},
             [](const std::optional<GetConsentResponse>&, const std::optional<Error>&) {});
}

// --- writing and withdrawing

void ConsentService::setConsent(const SetConsentRequest& request) { writeConsent(request, false, nullptr); }

void ConsentService::revokeConsent(const RevokeConsentRequest& request) {
  SetConsentRequest as{request.unitId, request.consentType, false, request.version, request.localeCode, false};
  writeConsent(as, true, &request);
}

void ConsentService::writeConsent(const SetConsentRequest& request, bool revoke,
                                  const RevokeConsentRequest* revokeRequest) {
  const quint32 unit = request.unitId;
  const ConsentType type = request.consentType;
  std::optional<QString> key;
  std::shared_ptr<TypedServerRequestDelegate<SetConsentResponse>> query;
  if (revoke) {
    key = ConsentUtil::getAccountIdForDevice(unit);
    query = std::make_shared<RevokeConsentForAccountDelegate>(*revokeRequest);
  } else if (isAccountConsent(type)) {
    key = ConsentUtil::getAccountIdForDevice(unit);
    query = std::make_shared<SetConsentForAccountDelegate>(unit, type, request.consented, request.version,
                                                           request.localeCode);
  } else if (type == kConsentTypeAccountDeviceUpload) {
    key = ConsentUtil::getAccountIdForDevice(unit);
    query = std::make_shared<SetConsentForDeviceUploadDelegate>(unit, request.consented, request.userInitiated);
  } else if (type == kConsentTypeAutomotiveGeneral) {
    key = QString::number(unit);
    query = std::make_shared<SetConsentForDeviceDelegate>(unit, type, request.consented, mClientGuid, request.version,
                                                          request.localeCode);
  } else {
    return;
  }

  // After a withdrawal of type 1 the account's device-sync preference is declined as well;
  // after a write of type 1 it follows the user's choice.
  const bool followUpConsented = revoke ? false : request.consented;
  sendInBackground(query, [this, unit, type, key, revoke, followUpConsented](
                              const std::optional<SetConsentResponse>& reply, const std::optional<Error>& error) {
    SetConsentResponse outcome;
    if (reply && !error) {
      outcome = *reply;
      if (key) saveResponseToCacheForKey(*key, type, reply->consentState);
      if (type == kConsentTypeKinexaUpload)
        setConsent(
            SetConsentRequest{unit, kConsentTypeAccountDeviceUpload, followUpConsented, QString(), QString(), false});
    } else {
      outcome = SetConsentResponse{false, type, kConsentStateUnknown, unit, key};
    }
    // A failure for a device whose account is not known yet has no key and is not recorded;
    // the next read asks the web service again.
    if (outcome.cacheKey) writeToConsentErrorDataStore(*outcome.cacheKey, type, outcome.success);
    mDelegates.forEach([&](ConsentServiceDelegate* d) {
      if (revoke) {
        d->revokeConsentComplete(outcome, error);
      } else {
        d->setConsentComplete(outcome, error);
      }
    });
  });
}

void ConsentService::confirmDeletion(const ConfirmDeletionRequest& request) {
  sendInBackground(
      std::make_shared<ConfirmDeletionForAccountDelegate>(request.unitId, request.consentType, request.userId),
      [this](const std::optional<ConfirmDeletionResponse>& reply, const std::optional<Error>& error) {
        mDelegates.forEach([&](ConsentServiceDelegate* d) { d->confirmDeletionComplete(reply, error); });
      });
}

// --- consent texts

QStringList ConsentService::contentLocales() {
  const QString current = QLocale().name();
  QStringList locales;
  locales << LocaleHelper::hyphenate(current).value_or(current);
  if (const auto fallback = LocaleHelper::getDefaultLocaleForLanguage(current)) locales << *fallback;
  locales << QStringLiteral("en-US");
  return locales;
}

void ConsentService::getContent(const GetConsentContentRequest& request) {
  getContentWithLocales(
      contentLocales(), request.consentState, request.consentType,
      [this](const GetConsentContentResponse& response, const std::optional<Error>& error) {
        mDelegates.forEach([&](ConsentServiceDelegate* d) { d->getContentComplete(response, error); });
      });
}

void ConsentService::getContentWithLocales(QStringList locales, ConsentState state, ConsentType type,
                                           ContentBlock completionBlock) {
  if (locales.isEmpty()) locales << QStringLiteral("en-US");
  const QString locale = locales.takeFirst();
  sendInBackground(
      std::make_shared<GetConsentContentDelegate>(type, state, locale),
      [this, locales, state, type, completionBlock](const std::optional<GetConsentContentResponse>& reply,
                                                    const std::optional<Error>& error) {
        if (reply) {
          completionBlock(*reply, error);
          return;
        }
        if (!locales.isEmpty()) {
          getContentWithLocales(locales, state, type, completionBlock);
          return;
        }
        GetConsentContentResponse empty;
        empty.consentType = type;
        completionBlock(
            empty, Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidConsentContentError,
                                          QStringLiteral("Invalid consent content for %1")
                                              .arg(ConsentUtil::getConsentTypeString(type).value_or(QString()))));
      });
}

// --- checks

void ConsentService::checkConsents(const CheckConsentsRequest& request) {
  {
    std::lock_guard lock(mChecksLock);
    QList<CheckConsentsRequest>& waiting = mChecks[request.unitId];
    waiting.append(request);
    // Its turn comes when the checks before it have answered.
    if (waiting.size() > 1) return;
  }
  runFirstCheck(request.unitId);
}

void ConsentService::runFirstCheck(quint32 unitId) {
  CheckConsentsRequest first;
  {
    std::lock_guard lock(mChecksLock);
    first = mChecks.value(unitId).value(0);
  }
  checkConsents(first, [this, unitId, requestId = first.requestId](const CheckConsentsResponse& response,
                                                                   const std::optional<Error>& error) {
    // Every listener hears the answer: the request id tells the asker its own.
    CheckConsentsResponse answer = response;
    answer.requestId = requestId;
    mDelegates.forEach([&](ConsentServiceDelegate* d) { d->checkConsentsComplete(answer, error); });
    bool more = false;
    {
      std::lock_guard lock(mChecksLock);
      auto it = mChecks.find(unitId);
      if (it != mChecks.end() && !it->isEmpty()) it->removeFirst();
      more = it != mChecks.end() && !it->isEmpty();
      if (it != mChecks.end() && !more) mChecks.erase(it);
    }
    if (more) runFirstCheck(unitId);
  });
}

void ConsentService::checkConsents(const CheckConsentsRequest& request, CheckConsentsBlock completionBlock) {
  mConsentRuleManager->runConsentRules(request, std::move(completionBlock));
}

// --- account lookup

void ConsentService::getAndSetDodozeAccountIdForDevice(quint32 unitId) {
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitId, nullptr);
  if (!oauth) return;
  performTypedRequest(std::make_shared<KinexaAccountDelegate>(unitId, *oauth),
                      [unitId](const std::optional<DodozeAccount>& account, const std::optional<Error>& error) {
                        if (account && !error) {
                          ConsentUtil::writeToAccountDictionary(account->userId(), unitId);
                          return;
                        }
                        DLOG_WARN("ConsentService - KinexaAccountDelegate failed with error: {}",
                                  error ? error->localizedDescription() : QStringLiteral("no account in the answer"));
                      });
}
