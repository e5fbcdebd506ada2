// The account and consent sub-protocols and the product-support logs over the real IPC
// connection: a client on a thread of its own calls the service's server, the calls reach the
// services, and their answers come back through the client proxy to the client's listener.

#include "core/oauth/OAuthUtil.h"
#include "service/pellamService/reporting/LogReporter.h"
#include "service/pellamService/services/ServiceBackends.h"
#include "service/pellamService/services/tests/IpcClientTest.h"

namespace {

using servicetest::Recorder;

constexpr quint32 kUnit = 3000000001u;
const QString kGuid = QStringLiteral("C0FFEE00-0000-0000-0000-00000000000A");

struct Listener : IPCClientListener {
  Recorder<std::optional<AddAccountResponse>> added;
  Recorder<std::optional<GetAllAccountsResponse>> all;
  Recorder<std::pair<std::optional<GetConsentResponse>, std::optional<Error>>> consents;
  Recorder<CheckConsentsResponse> checks;
  Recorder<GetConsentContentResponse> texts;
  Recorder<qint32> logs;
  void addAccountComplete(const std::optional<AddAccountResponse>& r) override { added.add(r); }
  void getAllAccountsComplete(const std::optional<GetAllAccountsResponse>& r) override { all.add(r); }
  void getConsentComplete(const std::optional<GetConsentResponse>& r, const std::optional<Error>& e) override {
    consents.add({r, e});
  }
  void checkConsentsComplete(const CheckConsentsResponse& r, const std::optional<Error>&) override { checks.add(r); }
  void getContentComplete(const GetConsentContentResponse& r, const std::optional<Error>&) override { texts.add(r); }
  void sendLogsToProductSupportWithCodeComplete(qint32 result) override { logs.add(result); }
};

class SubProtocolTest : public servicetest::IpcClientTest {
 protected:
  void SetUp() override {
    servicetest::IpcClientTest::SetUp();
    accounts = std::make_unique<AccountService>(OAuthUtil::sharedInstance());
    consents = std::make_unique<ConsentService>(QStringLiteral("client-guid-1"));
    ipc::ServiceAreas areas;
    service_backends::fill(areas, proxy, *accounts, *consents);
    delegation = std::make_unique<service_backends::ClientProxyDelegation>(proxy, *accounts, *consents);
    startServer(std::move(areas), listener);
  }
  void TearDown() override {
    servicetest::IpcClientTest::TearDown();
    delegation.reset();
  }

  std::unique_ptr<AccountService> accounts;
  std::unique_ptr<ConsentService> consents;
  std::unique_ptr<service_backends::ClientProxyDelegation> delegation;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(SubProtocolTest, AccountCallsAnswerThroughTheListener) {
  const Account account(kGuid, QStringLiteral("a@example.com"), QStringLiteral("Sea Breeze"));
  onClientThread([&] {
    client->addAccount(AddAccountRequest{account});
    client->addAccount(AddAccountRequest{Account(kGuid, QString())});  // no e-mail: answered with nothing
  });
  ASSERT_TRUE(listener->added.waitFor(2));
  QList<std::optional<AddAccountResponse>> answers = listener->added.values();
  std::sort(answers.begin(), answers.end(), [](const auto& a, const auto& b) { return a.has_value() < b.has_value(); });
  EXPECT_FALSE(answers.at(0));
  EXPECT_EQ(answers.at(1)->account, account);

  onClientThread([&] { client->getAllAccounts(GetAllAccountsRequest{true}); });
  ASSERT_TRUE(listener->all.waitFor(1));
  EXPECT_EQ(listener->all.values().at(0)->accounts, QList<Account>{account});
}

TEST_F(SubProtocolTest, ConsentCallsAnswerThroughTheListener) {
  onClientThread([&] {
    client->getConsent(GetConsentRequest{kUnit, kConsentTypeGlobalPrivacyPolicy, true});  // no query: no reply
    client->getConsent(GetConsentRequest{kUnit, kConsentTypeKinexaUpload, true});         // not signed in: revoked
    CheckConsentsRequest check;
    check.unitId = kUnit;
    check.consentTypes = {kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload};
    check.requestId = 77;
    client->checkConsents(check);
    client->getContent(GetConsentContentRequest{kConsentStateRevoked, kConsentTypeKinexaUpload});
  });
  ASSERT_TRUE(listener->consents.waitFor(2));
  ASSERT_TRUE(listener->checks.waitFor(1));
  ASSERT_TRUE(listener->texts.waitFor(1));
  const auto answers = listener->consents.values();
  EXPECT_EQ(answers.at(0), (std::pair<std::optional<GetConsentResponse>, std::optional<Error>>{}));
  EXPECT_EQ(answers.at(1).first->consentState, kConsentStateRevoked);
  EXPECT_EQ(listener->checks.values().at(0), (CheckConsentsResponse{kConsentResultNotApplicable, kUnit, 77}));
  EXPECT_EQ(listener->texts.values().at(0).headline, QStringLiteral("Upload your activities"));
}

TEST_F(SubProtocolTest, ProductSupportLogsAnswerWithTheResult) {
  onClientThread([&] { client->sendLogsToProductSupportWithCode(QStringLiteral("PS-1234")); });
  ASSERT_TRUE(listener->logs.waitFor(1));
  EXPECT_EQ(listener->logs.values().at(0), kLogReportSent);
}

}  // namespace
