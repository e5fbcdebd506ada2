// The consent, account and sign-in records that cross the IPC connection by copy: each is
// written under its class name and read back equal, absent values as nil.

#include "core/IPC/SharedRecords.h"
#include "core/account/Account.h"
#include "core/consent/ConsentRecords.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/tests/RoundTrip.h"

namespace {

TEST(WebRecordCoding, RoundTrips) {
  registerSharedRecordClasses();
  CheckConsentsRequest check;
  check.capabilities = Capabilities(7, true, 4);
  check.unitId = 4294967295u;
  check.supportsKinexa = true;
  check.cache = true;
  check.consentTypes = {kConsentTypeKinexaUpload, kConsentTypeAutomotiveGeneral};
  CheckConsentsRequest bare;

  SetConsentRequest set{3000000001u,         kConsentTypeKinexaPrivacy, true,
                        QStringLiteral("4"), QStringLiteral("en_US"),   true};
  RevokeConsentRequest revoke{1u,
                              kConsentTypeKinexaUpload,
                              QStringLiteral("3"),
                              QStringLiteral("de_DE"),
                              QStringLiteral("555"),
                              QStringLiteral("GUID"),
                              QStringLiteral("pct"),
                              true};

  runRoundTrips({
      roundTrip<CheckConsentsRequest>("check consents", check),
      roundTrip<CheckConsentsRequest>("check consents without capabilities", bare),
      roundTrip<GetConsentRequest>("get consent", GetConsentRequest{9u, kConsentTypeDataDeletion, true}),
      roundTrip<SetConsentRequest>("set consent", set),
      roundTrip<SetConsentResponse>("set consent reply",
                                    SetConsentResponse{true, 2, 1, 77u, QStringLiteral("5550123")}),
      roundTrip<SetConsentResponse>("set consent reply without key",
                                    SetConsentResponse{false, 2, 3, 77u, std::nullopt}),
      roundTrip<RevokeConsentRequest>("revoke", revoke),
      roundTrip<RefreshConsentRequest>("refresh", RefreshConsentRequest{5u, kConsentTypeGolfPrivacy}),
      roundTrip<GetConsentContentRequest>("content",
                                          GetConsentContentRequest{kConsentStateGranted, kConsentTypeDataDeletion}),
      roundTrip<MinimumAgeCacheItem>("minimum age",
                                     MinimumAgeCacheItem{13, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)}),
      roundTrip<Account>("account with two values", Account(QStringLiteral("GUID"), QStringLiteral("a@b.c"))),
      roundTrip<Account>("account",
                         Account(QStringLiteral("GUID"), QStringLiteral("a@b.c"), QStringLiteral("Sea Otter"),
                                 WlcCountry{QStringLiteral("Deutschland"), QStringLiteral("de-DE")})),
      roundTrip<ConfirmDeletionRequest>("confirm deletion",
                                        ConfirmDeletionRequest{8u, kConsentTypeKinexaUpload, QStringLiteral("u")}),
      roundTrip<ConfirmDeletionResponse>("confirm deletion reply",
                                         ConfirmDeletionResponse{true, kConsentTypeKinexaUpload, 8u}),
      roundTrip<GetJWTResponse>("jwt", GetJWTResponse{QStringLiteral("eyJ")}),
      roundTrip<GetJWTResponse>("no jwt", GetJWTResponse{}),
  });
}

TEST(WebRecordCoding, AccountWithTwoValuesWritesFourObjects) {
  const QByteArray bytes = encodedRecord(Account(QStringLiteral("G"), QStringLiteral("e")));
  // 'r', name, "s" G, "s" e, nil, nil, end
  EXPECT_EQ(bytes.right(3), QByteArray("NN)"));
  auto decoded = decodedRecord<Account>(bytes);
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_FALSE(decoded->vesselName());
  EXPECT_FALSE(decoded->selectedCountry());

  // A record of another class is refused.
  EXPECT_FALSE(decodedRecord<Account>(encodedRecord(WlcCountry{QStringLiteral("a"), QStringLiteral("b")})).hasValue());
  // So is one cut short.
  EXPECT_FALSE(decodedRecord<SetConsentRequest>(encodedRecord(SetConsentRequest{}).chopped(2)).hasValue());
}

}  // namespace
