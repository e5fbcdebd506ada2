// The account service: the account file, the answers of the four calls and the refresh of
// accounts from the customer web service (with a token refresh first when it expired).

#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/services/account/AccountService.h"
#include "service/pellamService/services/tests/ServiceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using servicetest::Recorder;

const QString kGuidA = QStringLiteral("C0FFEE00-0000-0000-0000-00000000000A");
const QString kGuidB = QStringLiteral("C0FFEE00-0000-0000-0000-00000000000B");

class RecordingDelegate : public AccountServiceDelegate {
 public:
  Recorder<std::optional<AddAccountResponse>> added;
  Recorder<std::optional<RemoveAccountResponse>> removed;
  Recorder<std::optional<GetAllAccountsResponse>> all;
  Recorder<std::optional<GetAccountResponse>> one;
  void addAccountComplete(const std::optional<AddAccountResponse>& r) override { added.add(r); }
  void removeAccountComplete(const std::optional<RemoveAccountResponse>& r) override { removed.add(r); }
  void getAllAccountsComplete(const std::optional<GetAllAccountsResponse>& r) override { all.add(r); }
  void getAccountComplete(const std::optional<GetAccountResponse>& r) override { one.add(r); }
};

// A writer that fails, as a full disk would.
class FailingDictionaryUtil : public DictionaryUtil {
 public:
  bool writeToFile(const QString&, const QVariantMap&, bool) override { return false; }
};

class AccountServiceTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    // The cases of a program share its home: each starts without the account folder (or the file
    // in its way) an earlier case left.
    const QString folder = NonVol::accountCachePath();
    if (QFileInfo(folder).isDir()) {
      QDir(folder).removeRecursively();
    } else {
      QFile::remove(folder);
    }
    service = makeService();
  }
  void TearDown() override {
    if (service) service->removeAccountServiceDelegate(&delegate);
    webtest::SimulatorTest::TearDown();
  }
  std::unique_ptr<AccountService> makeService(std::shared_ptr<DictionaryUtil> util = nullptr) {
    auto s = std::make_unique<AccountService>(OAuthUtil::sharedInstance(), util);
    s->addAccountServiceDelegate(&delegate);
    return s;
  }
  std::optional<AddAccountResponse> add(const Account& account) {
    const auto before = delegate.added.size();
    service->addAccount(AddAccountRequest{account});
    EXPECT_TRUE(delegate.added.waitFor(before + 1));
    return delegate.added.values().value(before);
  }
  std::optional<GetAllAccountsResponse> getAll(bool cache) {
    const auto before = delegate.all.size();
    service->getAllAccounts(GetAllAccountsRequest{cache});
    EXPECT_TRUE(delegate.all.waitFor(before + 1));
    return delegate.all.values().value(before);
  }
  std::optional<GetAccountResponse> get(const QString& guid, bool cache) {
    const auto before = delegate.one.size();
    service->getAccount(GetAccountRequest{guid, cache});
    EXPECT_TRUE(delegate.one.waitFor(before + 1));
    return delegate.one.values().value(before);
  }
  // Stores the sign-in tokens of a customer; expired ones carry a refresh token.
  void storeTokens(const QString& guid, bool expired) {
    ServicesOAuthInfo info;
    info.setAccessToken(QStringLiteral("access-") + guid.right(1));
    info.setTokenType(QStringLiteral("Bearer"));
    info.setCustomerId(guid);
    info.setExpirationTime(timeIntervalSinceReferenceDate() + (expired ? -60 : 600));
    if (expired) info.setRefreshToken(QStringLiteral("r1"));
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(info, guid, nullptr));
  }
  static QVariantMap accountFile() {
    return platform::PropertyList::readDictionaryOrEmpty(AccountService::accountFilePath());
  }

  RecordingDelegate delegate;
  std::unique_ptr<AccountService> service;
};

TEST_F(AccountServiceTest, AddingKeepsOneEntryPerCustomerAcrossRestarts) {
  const Account first(kGuidA, QStringLiteral("old@example.com"), QStringLiteral("Sea Breeze"));
  const Account second(kGuidA, QStringLiteral("new@example.com"), std::nullopt,
                       WlcCountry{QStringLiteral("Norway"), QStringLiteral("nb_NO")});
  EXPECT_EQ(add(first)->account, first);
  EXPECT_EQ(add(second)->account, second);
  const QVariantMap stored = accountFile();
  ASSERT_EQ(stored.keys(), QStringList{kGuidA});
  EXPECT_EQ(AccountService::unarchive(stored.value(kGuidA).toByteArray()), second);

  // A new service reads the file.
  service->removeAccountServiceDelegate(&delegate);
  service = makeService();
  EXPECT_EQ(getAll(true)->accounts, QList<Account>{second});
}

TEST_F(AccountServiceTest, IncompleteRequestsAnswerNothingAndChangeNothing) {
  EXPECT_FALSE(add(Account(kGuidA, QString())));
  EXPECT_FALSE(add(Account(QString(), QStringLiteral("a@example.com"))));
  EXPECT_FALSE(QFileInfo::exists(AccountService::accountFilePath()));

  service->removeAccount(RemoveAccountRequest{QString()});
  ASSERT_TRUE(delegate.removed.waitFor(1));
  EXPECT_FALSE(delegate.removed.values().at(0));
  EXPECT_FALSE(get(kGuidA, true));  // unknown customer
}

TEST_F(AccountServiceTest, EmptyStoreAnswersByTheCacheFlag) {
  EXPECT_FALSE(getAll(false));
  const auto cached = getAll(true);
  ASSERT_TRUE(cached);
  EXPECT_TRUE(cached->accounts.isEmpty());
}

TEST_F(AccountServiceTest, RefreshAnswersTheAccountsWithTokensAndKeepsTheOthers) {
  add(Account(kGuidA, QStringLiteral("old@example.com"), QStringLiteral("Sea Breeze"),
              WlcCountry{QStringLiteral("Norway"), QStringLiteral("nb_NO")}));
  add(Account(kGuidB, QStringLiteral("b@example.com")));
  storeTokens(kGuidA, false);

  const auto fresh = getAll(false);
  ASSERT_TRUE(fresh);
  // The customer record's id and e-mail; vessel and checkout country are kept.
  const Account expected(kGuidA, QStringLiteral("rider@example.com"), QStringLiteral("Sea Breeze"),
                         WlcCountry{QStringLiteral("Norway"), QStringLiteral("nb_NO")});
  EXPECT_EQ(fresh->accounts, QList<Account>{expected});
  const QVariantMap stored = accountFile();
  EXPECT_EQ(stored.size(), 2);
  EXPECT_EQ(AccountService::unarchive(stored.value(kGuidA).toByteArray()), expected);
  EXPECT_EQ(AccountService::unarchive(stored.value(kGuidB).toByteArray())->email(), QStringLiteral("b@example.com"));
  EXPECT_EQ(lastRequest().headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer access-A"));

  // A failing customer query leaves the account out and stored as it was.
  script(QStringLiteral("GET"),
         QStringLiteral("/customerBusinessServices/rest/DodozeCustomer/customers/%1/").arg(kGuidA), 500);
  EXPECT_FALSE(get(kGuidA, false));
  EXPECT_EQ(get(kGuidA, true)->account, expected);
}

TEST_F(AccountServiceTest, SingleAccountRefreshRenewsAnExpiredTokenFirst) {
  add(Account(kGuidB, QStringLiteral("b@example.com")));
  storeTokens(kGuidB, true);
  const auto fresh = get(kGuidB, false);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->account.email(), QStringLiteral("rider@example.com"));
  const auto requests = received();
  ASSERT_GE(requests.size(), 2);
  EXPECT_EQ(requests.at(requests.size() - 2).path, QStringLiteral("/api/oauth/token"));
  EXPECT_EQ(requests.last().headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer renewed-r1"));
  EXPECT_EQ(AccountService::unarchive(accountFile().value(kGuidB).toByteArray())->email(),
            QStringLiteral("rider@example.com"));
}

TEST_F(AccountServiceTest, RemovingDropsTheEntryAndLeavesTheToken) {
  add(Account(kGuidA, QStringLiteral("a@example.com")));
  storeTokens(kGuidA, false);
  service->removeAccount(RemoveAccountRequest{kGuidA});
  ASSERT_TRUE(delegate.removed.waitFor(1));
  EXPECT_EQ(delegate.removed.values().at(0)->customerGuid, kGuidA);
  EXPECT_TRUE(accountFile().isEmpty());
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveServicesInfoForKey(kGuidA, nullptr));
}

TEST_F(AccountServiceTest, FileInTheWayOfTheFolderIsReplaced) {
  ostrel::test::writeFile(NonVol::accountCachePath(), "not a folder");
  ASSERT_TRUE(add(Account(kGuidA, QStringLiteral("a@example.com"))));
  EXPECT_TRUE(QFileInfo(NonVol::accountCachePath()).isDir());
  EXPECT_TRUE(accountFile().contains(kGuidA));
}

TEST_F(AccountServiceTest, FailedSaveAnswersNothingButKeepsTheChangeInMemory) {
  service->removeAccountServiceDelegate(&delegate);
  service = makeService(std::make_shared<FailingDictionaryUtil>());
  const Account account(kGuidA, QStringLiteral("a@example.com"));
  EXPECT_FALSE(add(account));
  EXPECT_EQ(getAll(true)->accounts, QList<Account>{account});
}

}  // namespace
