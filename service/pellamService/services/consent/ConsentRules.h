#pragma once
// Consent checks: one rule per consent type decides whether its consent applies to the device
// and user and, if so, reads the consent's state through the consent service. A check answers
// with the highest result of the selected rules (ConsentResult).
//
// Rule results by the state read (ConsentRule::resultForState): granted 1, revoked 2,
// expired 3, not readable 2, unknown or a failed write pending 3, anything else 2.

#include "core/consent/ConsentRecords.h"
#include "core/oauth/OAuthInfo.h"
#include "platform/Error.h"
#include "service/pellamService/services/consent/IPCConsentServiceProtocol.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ConsentService;

using ConsentRuleBlock = std::function<void(ConsentResult result, const std::optional<Error>& error)>;

class ConsentRule {
 public:
  // initWithConsentType: a rule that always reads the state of its consent.
  ConsentRule(ConsentType consentType, ConsentService& service) : mConsentType(consentType), mService(service) {}
  virtual ~ConsentRule() = default;

  ConsentType consentType() const { return mConsentType; }
  // Calls the block once.
  virtual void run(const std::optional<Capabilities>& capabilities, quint32 unitId,
                   const std::optional<OAuthInfo>& oAuthInfo, bool supportsKinexa, bool supportsDriveLogs, bool cache,
                   ConsentRuleBlock completionBlock);

  static ConsentResult resultForState(ConsentState state);

 protected:
  // The account of the fitness service is optional for the device (no capabilities: required).
  static bool isKinexaOptional(const std::optional<Capabilities>& capabilities);

  ConsentType mConsentType;
  ConsentService& mService;
};

// Type 1: applies to fitness-service devices; without a sign-in the user must sign in unless
// the account is optional for the device.
class KinexaUploadConsentRule : public ConsentRule {
 public:
  explicit KinexaUploadConsentRule(ConsentService& service, ConsentType type = kConsentTypeKinexaUpload)
      : ConsentRule(type, service) {}
  void run(const std::optional<Capabilities>& capabilities, quint32 unitId, const std::optional<OAuthInfo>& oAuthInfo,
           bool supportsKinexa, bool supportsDriveLogs, bool cache, ConsentRuleBlock completionBlock) override;
};

// Type 2: the same decision as type 1.
class AccountDeviceUploadConsentRule : public KinexaUploadConsentRule {
 public:
  explicit AccountDeviceUploadConsentRule(ConsentService& service)
      : KinexaUploadConsentRule(service, kConsentTypeAccountDeviceUpload) {}
};

// Type 3: applies to devices that keep drive logs.
class AutomotiveGeneralConsentRule : public ConsentRule {
 public:
  explicit AutomotiveGeneralConsentRule(ConsentService& service)
      : ConsentRule(kConsentTypeAutomotiveGeneral, service) {}
  void run(const std::optional<Capabilities>& capabilities, quint32 unitId, const std::optional<OAuthInfo>& oAuthInfo,
           bool supportsKinexa, bool supportsDriveLogs, bool cache, ConsentRuleBlock completionBlock) override;
};

// Type 6: applies to signed-in fitness-service users located in China. The user's country
// comes from the fitness service, else from the computer's geolocation; it is remembered with
// the sign-in it was found with for the life of the rule. When neither tells the country the
// rule answers 5 (country unknown).
class KinexaPrivacyConsentRule : public ConsentRule {
 public:
  explicit KinexaPrivacyConsentRule(ConsentService& service, ConsentType type = kConsentTypeKinexaPrivacy)
      : ConsentRule(type, service) {}
  void run(const std::optional<Capabilities>& capabilities, quint32 unitId, const std::optional<OAuthInfo>& oAuthInfo,
           bool supportsKinexa, bool supportsDriveLogs, bool cache, ConsentRuleBlock completionBlock) override;
  void checkCountryCodeAndContinue(const QString& countryCode, const std::optional<Capabilities>& capabilities,
                                   quint32 unitId, const std::optional<OAuthInfo>& oAuthInfo, bool supportsKinexa,
                                   bool supportsDriveLogs, bool cache, ConsentRuleBlock completionBlock);

 private:
  std::mutex mLock;
  std::optional<QString> mCachedCountryCode;
  std::optional<OAuthInfo> mLastOAuth;
};

// Type 7: the same decision as type 6.
class GolfPrivacyConsentRule : public KinexaPrivacyConsentRule {
 public:
  explicit GolfPrivacyConsentRule(ConsentService& service)
      : KinexaPrivacyConsentRule(service, kConsentTypeGolfPrivacy) {}
};

class ConsentRuleManager {
 public:
  explicit ConsentRuleManager(ConsentService& service);
  // Runs the rules of the request's types, in the table's order; the block is called once,
  // after the last selected rule answered, always without an error.
  void runConsentRules(const CheckConsentsRequest& request, CheckConsentsBlock completionBlock);
  const std::vector<std::unique_ptr<ConsentRule>>& consentRules() const { return mConsentRules; }

 private:
  std::vector<std::unique_ptr<ConsentRule>> mConsentRules;
};
