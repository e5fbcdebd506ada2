// The sub-protocol entry points hand each call, unchanged, to the service that owns it.

#include "service/pellamService/services/AccountConsentSubProtocols.h"

#include <gtest/gtest.h>

namespace {

class FakeAccounts : public IPCAccountServiceProtocol {
 public:
  QStringList calls;
  void addAccount(const AddAccountRequest& r) override { calls << QStringLiteral("add ") + r.account.customerGuid(); }
  void removeAccount(const RemoveAccountRequest& r) override { calls << QStringLiteral("remove ") + r.customerGuid; }
  void getAllAccounts(const GetAllAccountsRequest& r) override { calls << QStringLiteral("all %1").arg(r.cache); }
  void getAccount(const GetAccountRequest& r) override { calls << QStringLiteral("get %1 %2").arg(r.customerGuid).arg(r.cache); }
};

class FakeConsents : public IPCConsentServiceProtocol {
 public:
  QStringList calls;
  void getConsent(const GetConsentRequest& r) override { calls << QStringLiteral("get %1 %2").arg(r.unitId).arg(r.consentType); }
  void getConsent(const GetConsentRequest&, GetConsentBlock) override { calls << QStringLiteral("get with block"); }
  void setConsent(const SetConsentRequest& r) override { calls << QStringLiteral("set %1").arg(r.consented); }
  void revokeConsent(const RevokeConsentRequest& r) override { calls << QStringLiteral("revoke ") + r.userId; }
  void confirmDeletion(const ConfirmDeletionRequest& r) override { calls << QStringLiteral("confirm ") + r.userId; }
  void getContent(const GetConsentContentRequest& r) override { calls << QStringLiteral("content %1").arg(r.consentType); }
  void checkConsents(const CheckConsentsRequest& r) override { calls << QStringLiteral("check %1").arg(r.consentTypes.size()); }
  void checkConsents(const CheckConsentsRequest&, CheckConsentsBlock) override { calls << QStringLiteral("check with block"); }
  void refreshConsent(const RefreshConsentRequest& r) override { calls << QStringLiteral("refresh %1").arg(r.consentType); }
};

TEST(SubProtocols, AccountAndConsentCallsReachTheirServicesUnchanged) {
  FakeAccounts accounts;
  FakeConsents consents;
  AccountConsentSubProtocols server(accounts, consents);

  server.addAccount(AddAccountRequest{Account(QStringLiteral("G1"), QStringLiteral("a@b"))});
  server.removeAccount(RemoveAccountRequest{QStringLiteral("G2")});
  server.getAllAccounts(GetAllAccountsRequest{true});
  server.getAccount(GetAccountRequest{QStringLiteral("G3"), false});
  EXPECT_EQ(accounts.calls, (QStringList{"add G1", "remove G2", "all 1", "get G3 0"}));

  server.getConsent(GetConsentRequest{7, kConsentTypeGolfPrivacy, true});
  server.setConsent(SetConsentRequest{7, kConsentTypeKinexaUpload, true, {}, {}, true});
  RevokeConsentRequest revoke;
  revoke.userId = QStringLiteral("u1");
  server.revokeConsent(revoke);
  server.confirmDeletion(ConfirmDeletionRequest{7, kConsentTypeDataDeletionConfirmation, QStringLiteral("u2")});
  server.getContent(GetConsentContentRequest{kConsentStateGranted, kConsentTypeDataDeletion});
  CheckConsentsRequest check;
  check.consentTypes = {1, 2, 6};
  server.checkConsents(check);
  server.refreshConsent(RefreshConsentRequest{7, kConsentTypeAutomotiveGeneral});
  EXPECT_EQ(consents.calls,
            (QStringList{"get 7 7", "set 1", "revoke u1", "confirm u2", "content 9", "check 3", "refresh 3"}));
}

}  // namespace
