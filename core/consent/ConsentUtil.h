#pragma once
// The vocabulary of consents: types with the identifiers of the web services, states with the
// servers' words, and the store that says which fitness-service account a device belongs to
// ("AccountDictionaryDatastore.plist": account id -> unit ids as decimal text).

#include <QString>
#include <optional>

using ConsentType = quint64;
using ConsentState = quint64;
using ConsentResult = quint64;

enum : ConsentType {
  kConsentTypeNone = 0,
  kConsentTypeKinexaUpload = 1,
  kConsentTypeAccountDeviceUpload = 2,
  kConsentTypeAutomotiveGeneral = 3,
  kConsentTypeEmailGlobal = 4,
  kConsentTypeEmailOemMapUpdates = 5,
  kConsentTypeKinexaPrivacy = 6,
  kConsentTypeGolfPrivacy = 7,
  kConsentTypeGlobalPrivacyPolicy = 8,
  kConsentTypeDataDeletion = 9,
  kConsentTypeDataDeletionConfirmation = 10,
};

enum : ConsentState {
  kConsentStateGranted = 0,
  kConsentStateRevoked = 1,
  kConsentStateExpired = 2,
  kConsentStateFailed = 3,
  kConsentStateUnknown = 4,
  kConsentStateRevokedNotDeleted = 5,
  kConsentStateRevokedAndDeleted = 6,
  kConsentStateDeletionConfirmed = 7,
  kConsentStateAccountSuspended = 8,
};

enum : ConsentResult {
  kConsentResultNotApplicable = 0,
  kConsentResultGranted = 1,
  kConsentResultNotGranted = 2,
  kConsentResultAskUser = 3,
  kConsentResultSignIn = 4,
  kConsentResultCountryUnknown = 5,
};

class ConsentUtil {
 public:
  static ConsentType getConsentType(const QString& identifier);
  // Nothing for 0 and values above 10.
  static std::optional<QString> getConsentTypeString(ConsentType type);
  static ConsentState getConsentState(const QString& word);
  static QString getConsentStateString(ConsentState state);

  static QString accountDictionaryFilePath();
  static std::optional<QString> getAccountIdForDevice(quint32 unitId);
  static void writeToAccountDictionary(const QString& accountId, quint32 unitId);
  static void removeFromAccountDictionary(quint32 unitId);
};
