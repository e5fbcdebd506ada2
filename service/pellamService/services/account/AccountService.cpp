#include "service/pellamService/services/account/AccountService.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/account/AccountRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/util/NonVol.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QFileInfo>
#include <future>

bool DictionaryUtil::writeToFile(const QString& path, const QVariantMap& dictionary, bool atomically) {
  Error error;
  const QByteArray data = platform::PropertyList::toData(dictionary, &error);
  if (data.isEmpty()) {
    DLOG_ERROR("Could not encode {}: {}", path, error);
    return false;
  }
  if (!safelyWriteToFile(data, path, atomically, &error)) {
    DLOG_ERROR("Could not write {}: {}", path, error);
    return false;
  }
  return true;
}

AccountService& AccountService::sharedInstance() {
  // Made on first use and never destroyed: work on the thread pool may outlast main().
  static AccountService* instance = new AccountService(OAuthUtil::sharedInstance());
  return *instance;
}

AccountService::AccountService(OAuthUtil& oauthUtil, std::shared_ptr<DictionaryUtil> dictUtil)
    : mOAuthUtil(oauthUtil), mDictUtil(dictUtil ? std::move(dictUtil) : std::make_shared<DictionaryUtil>()) {
  if (QFileInfo::exists(accountFilePath()))
    mAccounts = platform::PropertyList::readDictionaryForRewrite(accountFilePath());
}

AccountService::~AccountService() = default;

QString AccountService::accountFilePath() {
  return stringByAppendingPath(NonVol::accountCachePath(), QStringLiteral("Accounts.plist"));
}

QByteArray AccountService::archive(const Account& account) { return encodedRecord(account); }

std::optional<Account> AccountService::unarchive(const QByteArray& data) {
  auto account = decodedRecord<Account>(data);
  if (!account) return std::nullopt;
  return *account;
}

void AccountService::addAccountServiceDelegate(AccountServiceDelegate* delegate) {
  if (delegate) mDelegates.add(delegate);
}

void AccountService::removeAccountServiceDelegate(AccountServiceDelegate* delegate) { mDelegates.remove(delegate); }

template <typename Answer>
void AccountService::answerInBackground(std::function<std::optional<Answer>()> work,
                                        void (AccountServiceDelegate::*callback)(const std::optional<Answer>&)) {
  platform::dispatchGlobal([this, work = std::move(work), callback] {
    const std::optional<Answer> answer = work();
    mDelegates.forEach([&](AccountServiceDelegate* d) { (d->*callback)(answer); });
  });
}

bool AccountService::saveAccountsToDisk() {
  NonVol::ensureFolder(NonVol::accountCachePath());
  return mDictUtil->writeToFile(accountFilePath(), mAccounts, true);
}

void AccountService::storeLocked(const Account& account) { mAccounts.insert(account.customerGuid(), archive(account)); }

QList<Account> AccountService::storedAccountsLocked() const {
  QList<Account> stored;
  for (auto it = mAccounts.cbegin(); it != mAccounts.cend(); ++it) {
    if (auto account = unarchive(it.value().toByteArray())) {
      stored.append(*account);
    } else {
      DLOG_WARN("AccountService - the stored account {} could not be read", it.key());
    }
  }
  return stored;
}

void AccountService::addAccount(const AddAccountRequest& request) {
  DLOG_INFO("AccountService - addAccount:");
  answerInBackground<AddAccountResponse>(
      [this, request]() -> std::optional<AddAccountResponse> {
        const Account& account = request.account;
        if (account.customerGuid().isEmpty() || account.email().isEmpty()) return std::nullopt;
        std::lock_guard lock(mAccountsLock);
        storeLocked(account);
        if (!saveAccountsToDisk()) return std::nullopt;
        return AddAccountResponse{account};
      },
      &AccountServiceDelegate::addAccountComplete);
}

void AccountService::removeAccount(const RemoveAccountRequest& request) {
  DLOG_INFO("AccountService - removeAccount:");
  answerInBackground<RemoveAccountResponse>(
      [this, request]() -> std::optional<RemoveAccountResponse> {
        if (request.customerGuid.isEmpty()) return std::nullopt;
        std::lock_guard lock(mAccountsLock);
        mAccounts.remove(request.customerGuid);
        if (!saveAccountsToDisk()) return std::nullopt;
        return RemoveAccountResponse{request.customerGuid};
      },
      &AccountServiceDelegate::removeAccountComplete);
}

void AccountService::getAllAccounts(const GetAllAccountsRequest& request) {
  DLOG_INFO("AccountService - getAllAccounts:");
  answerInBackground<GetAllAccountsResponse>(
      [this, request]() -> std::optional<GetAllAccountsResponse> {
        std::lock_guard lock(mAccountsLock);
        const QList<Account> stored = storedAccountsLocked();
        if (request.cache) return GetAllAccountsResponse{stored};
        if (mAccounts.isEmpty()) return std::nullopt;
        QList<Account> fresh;
        for (const Account& account : stored) {
          if (auto updated = getUpdatedAccountFromServer(account)) {
            fresh.append(*updated);
            storeLocked(*updated);
          }
        }
        if (!saveAccountsToDisk()) return std::nullopt;
        return GetAllAccountsResponse{fresh};
      },
      &AccountServiceDelegate::getAllAccountsComplete);
}

void AccountService::getAccount(const GetAccountRequest& request) {
  DLOG_INFO("AccountService - getAccount:");
  answerInBackground<GetAccountResponse>(
      [this, request]() -> std::optional<GetAccountResponse> {
        std::lock_guard lock(mAccountsLock);
        if (!mAccounts.contains(request.customerGuid)) return std::nullopt;
        const auto stored = unarchive(mAccounts.value(request.customerGuid).toByteArray());
        if (!stored) return std::nullopt;
        if (request.cache) return GetAccountResponse{*stored};
        const auto updated = getUpdatedAccountFromServer(*stored);
        if (!updated) return std::nullopt;
        storeLocked(*updated);
        if (!saveAccountsToDisk()) return std::nullopt;
        return GetAccountResponse{*updated};
      },
      &AccountServiceDelegate::getAccountComplete);
}

std::optional<Account> AccountService::getUpdatedAccountFromServer(const Account& account) {
  const auto token = mOAuthUtil.retrieveServicesInfoForKey(account.customerGuid(), nullptr);
  if (!token) return std::nullopt;
  auto promise = std::make_shared<std::promise<std::optional<DodozeCustomerInfo>>>();
  auto answer = promise->get_future();
  performTypedRequest(
      std::make_shared<DodozeCustomerDelegate>(*token),
      [promise](const std::optional<DodozeCustomerInfo>& customer, const std::optional<Error>& error) {
        promise->set_value(error ? std::nullopt : customer);
      },
      true, std::make_shared<ServicesOAuthInfo>(*token));
  // Bounded by the request's own time-out.
  const auto customer = answer.get();
  if (!customer) return std::nullopt;
  return Account(customer->customerId, customer->email, account.vesselName(), account.selectedCountry());
}
