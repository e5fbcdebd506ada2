#include "service/pellamService/services/consent/ConsentRules.h"

#include "core/Shared/Query/GetCurrentCountryDelegate.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/services/consent/ConsentService.h"

#include <QMap>

// --- base rule

ConsentResult ConsentRule::resultForState(ConsentState state) {
  switch (state) {
    case kConsentStateGranted: return kConsentResultGranted;
    case kConsentStateExpired:
    case kConsentStateUnknown: return kConsentResultAskUser;
    default: return kConsentResultNotGranted;
  }
}

bool ConsentRule::isKinexaOptional(const std::optional<Capabilities>& capabilities) {
  return capabilities && capabilities->isKinexaOptional();
}

void ConsentRule::run(const std::optional<Capabilities>&, quint32 unitId, const std::optional<OAuthInfo>&, bool, bool,
                      bool cache, ConsentRuleBlock completionBlock) {
  mService.getConsent(
      GetConsentRequest{unitId, mConsentType, cache},
      [completionBlock](const std::optional<GetConsentResponse>& response, const std::optional<Error>& error) {
        completionBlock(resultForState(response ? response->consentState : kConsentStateGranted), error);
      });
}

// --- upload rules (types 1 and 2)

void KinexaUploadConsentRule::run(const std::optional<Capabilities>& capabilities, quint32 unitId,
                                  const std::optional<OAuthInfo>& oAuthInfo, bool supportsKinexa,
                                  bool supportsDriveLogs, bool cache, ConsentRuleBlock completionBlock) {
  if (!supportsKinexa) {
    completionBlock(kConsentResultNotApplicable, std::nullopt);
  } else if (oAuthInfo) {
    ConsentRule::run(capabilities, unitId, oAuthInfo, supportsKinexa, supportsDriveLogs, cache,
                     std::move(completionBlock));
  } else {
    completionBlock(isKinexaOptional(capabilities) ? kConsentResultNotApplicable : kConsentResultSignIn, std::nullopt);
  }
}

// --- automotive rule (type 3)

void AutomotiveGeneralConsentRule::run(const std::optional<Capabilities>& capabilities, quint32 unitId,
                                       const std::optional<OAuthInfo>& oAuthInfo, bool supportsKinexa,
                                       bool supportsDriveLogs, bool cache, ConsentRuleBlock completionBlock) {
  if (!supportsDriveLogs) {
    completionBlock(kConsentResultNotApplicable, std::nullopt);
    return;
  }
  ConsentRule::run(capabilities, unitId, oAuthInfo, supportsKinexa, supportsDriveLogs, cache,
                   std::move(completionBlock));
}

// --- privacy rules (types 6 and 7)

void KinexaPrivacyConsentRule::run(const std::optional<Capabilities>& capabilities, quint32 unitId,
                                   const std::optional<OAuthInfo>& oAuthInfo, bool supportsKinexa,
                                   bool supportsDriveLogs, bool cache, ConsentRuleBlock completionBlock) {
  if (!supportsKinexa) {
    completionBlock(kConsentResultNotApplicable, std::nullopt);
    return;
  }
  if (!oAuthInfo) {
    completionBlock(isKinexaOptional(capabilities) ? kConsentResultNotApplicable : kConsentResultSignIn, std::nullopt);
    return;
  }
  std::optional<QString> remembered;
  {
    std::lock_guard lock(mLock);
    if (mCachedCountryCode && !mCachedCountryCode->isEmpty() && mLastOAuth == oAuthInfo)
      remembered = mCachedCountryCode;
  }
  if (remembered) {
    checkCountryCodeAndContinue(*remembered, capabilities, unitId, oAuthInfo, supportsKinexa, supportsDriveLogs, cache,
                                std::move(completionBlock));
    return;
  }

  auto proceed = [this, capabilities, unitId, oAuthInfo, supportsKinexa, supportsDriveLogs, cache,
                  completionBlock](const QString& country) {
    checkCountryCodeAndContinue(country, capabilities, unitId, oAuthInfo, supportsKinexa, supportsDriveLogs, cache,
                                completionBlock);
  };
  performTypedRequest(
      std::make_shared<GetUserLocationDelegate>(*oAuthInfo),
      [proceed, completionBlock](const std::optional<GetUserLocationResponse>& location,
                                 const std::optional<Error>& error) {
        if (error || !location) {
          completionBlock(kConsentResultCountryUnknown, error);
          return;
        }
        if (!location->countryCode.isEmpty()) {
          proceed(location->countryCode);
          return;
        }
        // The profile names no country: ask where the computer is.
        performTypedRequest(
            std::make_shared<GetCurrentCountryDelegate>(QString()),
            [proceed, completionBlock](const std::optional<QString>& country, const std::optional<Error>& geoError) {
              if (geoError || !country || country->isEmpty()) {
                // Not knowing where the user is must not count as "not in China".
                DLOG_WARN("Consent check: the computer's country could not be found");
                completionBlock(kConsentResultCountryUnknown,
                                geoError ? *geoError
                                         : Error::errorWithDomain(
                                               QString::fromLatin1(kVastelErrorDomain), kVastelInvalidJSONResponseError,
                                               QStringLiteral("Nil response from geolocation/whereami/akamai")));
                return;
              }
              proceed(*country);
            });
      },
      true);
}

void KinexaPrivacyConsentRule::checkCountryCodeAndContinue(const QString& countryCode,
                                                           const std::optional<Capabilities>& capabilities,
                                                           quint32 unitId, const std::optional<OAuthInfo>& oAuthInfo,
                                                           bool supportsKinexa, bool supportsDriveLogs, bool cache,
                                                           ConsentRuleBlock completionBlock) {
  {
    std::lock_guard lock(mLock);
    mCachedCountryCode = countryCode;
    mLastOAuth = oAuthInfo;
  }
  if (countryCode == QLatin1String("CN")) {
    ConsentRule::run(capabilities, unitId, oAuthInfo, supportsKinexa, supportsDriveLogs, cache,
                     std::move(completionBlock));
  } else {
    completionBlock(kConsentResultNotApplicable, std::nullopt);
  }
}

// --- manager

ConsentRuleManager::ConsentRuleManager(ConsentService& service) {
  mConsentRules.push_back(std::make_unique<KinexaPrivacyConsentRule>(service));
  mConsentRules.push_back(std::make_unique<GolfPrivacyConsentRule>(service));
  mConsentRules.push_back(std::make_unique<AutomotiveGeneralConsentRule>(service));
  mConsentRules.push_back(std::make_unique<KinexaUploadConsentRule>(service));
  mConsentRules.push_back(std::make_unique<ConsentRule>(kConsentTypeEmailGlobal, service));
  mConsentRules.push_back(std::make_unique<AccountDeviceUploadConsentRule>(service));
}

void ConsentRuleManager::runConsentRules(const CheckConsentsRequest& request, CheckConsentsBlock completionBlock) {
  const quint32 unit = request.unitId;
  const std::optional<OAuthInfo> oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(unit, nullptr);

  std::vector<ConsentRule*> selected;
  for (const auto& rule : mConsentRules) {
    if (request.consentTypes.contains(rule->consentType())) selected.push_back(rule.get());
  }
  if (selected.empty()) {
    completionBlock(CheckConsentsResponse{kConsentResultNotApplicable, unit}, std::nullopt);
    return;
  }

  // The results of this check; the last rule to answer gives the check's answer.
  struct Check {
    std::mutex lock;
    QMap<ConsentType, ConsentResult> results;
    size_t pending = 0;
  };
  auto check = std::make_shared<Check>();
  check->pending = selected.size();
  for (ConsentRule* rule : selected) {
    const ConsentType type = rule->consentType();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    rule->run(request.capabilities, unit, oauth, request.supportsKinexa, request.supportsDriveLogs, request.cache,
              [check, type, unit, answered, completionBlock](ConsentResult result, const std::optional<Error>&) {
                if (answered->exchange(true)) return;  // a rule answers once
                std::optional<ConsentResult> highest;
                {
                  std::lock_guard lock(check->lock);
                  check->results.insert(type, result);
                  if (--check->pending > 0) return;
                  for (const ConsentResult r : check->results) {
                    if (!highest || qint64(r) > qint64(*highest)) highest = r;
                  }
                }
                completionBlock(CheckConsentsResponse{*highest, unit}, std::nullopt);
              });
  }
}
