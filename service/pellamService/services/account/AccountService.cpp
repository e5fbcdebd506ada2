#include "service/pellamService/services/account/AccountService.h"

#include "UtilLib/SafeMethods.h"
#include "UtilLib/StringAdditions.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QFileInfo>
#include <future>

bool DictionaryUtil::writeToFile(const QString& path, const QVariantMap& dictionary, bool atomically) {
  const auto data = platform::PropertyList::toData(dictionary);
  if (!data) {
    DLOG_ERROR("Could not encode {}: {}", path, data.error());
    return false;
  }
  Error error;
  if (!safelyWriteToFile(*data, path, atomically, &error)) {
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
  if (QFileInfo::exists(accountFilePath())) mAccounts = platform::PropertyList::readDictionaryOrEmpty(accountFilePath());
}

AccountService::~AccountService() = default;

QString AccountService::accountFilePath() {
  return stringByAppendingPath(NonVol::accountCachePath(), QStringLiteral("Accounts.plist"));
}

QByteArray AccountService::archive(const Account& account) {
  Coder coder;
  coder.encodeRecord(account);
  return coder.data();
}

std::optional<Account> AccountService::unarchive(const QByteArray& data) {
  Decoder decoder(data);
  Account account = decoder.decodeRecord<Account>();
  if (decoder.finish()) return std::nullopt;
  return account;
}

void AccountService::addAccountServiceDelegate(AccountServiceDelegate* delegate) {
  if (!delegate) return;
  std::lock_guard lock(mDelegateLock);
  mDelegates.insert(delegate);
}

void AccountService::removeAccountServiceDelegate(AccountServiceDelegate* delegate) {
  std::lock_guard lock(mDelegateLock);
  mDelegates.erase(delegate);
}

template <typename Call>
void AccountService::tellDelegates(Call&& call) {
  std::lock_guard lock(mDelegateLock);
  const auto delegates = mDelegates;
  for (AccountServiceDelegate* delegate : delegates) {
    if (mDelegates.count(delegate)) call(*delegate);
  }
}

bool AccountService::saveAccountsToDisk() {
  NonVol::ensureFolder(NonVol::accountCachePath());
  return mDictUtil->writeToFile(accountFilePath(), mAccounts, true);
}

void AccountService::storeLocked(const Account& account) { mAccounts.insert(account.customerGuid(), archive(account)); }

void AccountService::addAccount(const AddAccountRequest& request) {
  DLOG_INFO("AccountService - addAccount:");
  platform::dispatchGlobal([this, request] {
    std::optional<AddAccountResponse> answer;
    const Account& account = request.account;
    if (!account.customerGuid().isEmpty() && !account.email().isEmpty()) {
      std::lock_guard lock(mAccountsLock);
      storeLocked(account);
      if (saveAccountsToDisk()) answer = AddAccountResponse{account};
    }
    tellDelegates([&](AccountServiceDelegate& d) { d.addAccountComplete(answer); });
  });
}

void AccountService::removeAccount(const RemoveAccountRequest& request) {
  DLOG_INFO("AccountService - removeAccount:");
  platform::dispatchGlobal([this, request] {
    std::optional<RemoveAccountResponse> answer;
    if (!request.customerGuid.isEmpty()) {
      std::lock_guard lock(mAccountsLock);
      mAccounts.remove(request.customerGuid);
      if (saveAccountsToDisk()) answer = RemoveAccountResponse{request.customerGuid};
    }
    tellDelegates([&](AccountServiceDelegate& d) { d.removeAccountComplete(answer); });
  });
}

void AccountService::getAllAccounts(const GetAllAccountsRequest& request) {
  DLOG_INFO("AccountService - getAllAccounts:");
  platform::dispatchGlobal([this, request] {
    std::optional<GetAllAccountsResponse> answer;
    {
      std::lock_guard lock(mAccountsLock);
      QList<Account> stored;
      for (auto it = mAccounts.cbegin(); it != mAccounts.cend(); ++it) {
        if (auto account = unarchive(it.value().toByteArray())) {
          stored.append(*account);
        } else {
          DLOG_WARN("AccountService - the stored account {} could not be read", it.key());
        }
      }
      if (request.cache) {
        answer = GetAllAccountsResponse{stored};
      } else if (!mAccounts.isEmpty()) {
        QList<Account> fresh;
        for (const Account& account : stored) {
          if (auto updated = getUpdatedAccountFromServer(account)) {
            fresh.append(*updated);
            storeLocked(*updated);
          }
        }
        if (saveAccountsToDisk()) answer = GetAllAccountsResponse{fresh};
      }
    }
    tellDelegates([&](AccountServiceDelegate& d) { d.getAllAccountsComplete(answer); });
  });
}

void AccountService::getAccount(const GetAccountRequest& request) {
  DLOG_INFO("AccountService - getAccount:");
  platform::dispatchGlobal([this, request] {
    std::optional<GetAccountResponse> answer;
    {
      std::lock_guard lock(mAccountsLock);
      const auto stored = mAccounts.contains(request.customerGuid)
                              ? unarchive(mAccounts.value(request.customerGuid).toByteArray())
                              : std::nullopt;
      if (stored && request.cache) {
        answer = GetAccountResponse{*stored};
      } else if (stored) {
        if (auto updated = getUpdatedAccountFromServer(*stored)) {
          storeLocked(*updated);
          if (saveAccountsToDisk()) answer = GetAccountResponse{*updated};
        }
      }
    }
    tellDelegates([&](AccountServiceDelegate& d) { d.getAccountComplete(answer); });
  });
}

std::optional<Account> AccountService::getUpdatedAccountFromServer(const Account& account) {
  const auto token = mOAuthUtil.retrieveServicesInfoForKey(account.customerGuid(), nullptr);
  if (!token) return std::nullopt;
  auto promise = std::make_shared<std::promise<std::optional<DodozeCustomerInfo>>>();
  auto answer = promise->get_future();
  ServerRequest::create(std::make_shared<DodozeCustomerDelegate>(*token), std::make_shared<ServicesOAuthInfo>(*token))
      ->performAsyncRequestWithBlockInBackground([promise](const std::any& result, const OptionalError& error) {
        std::optional<DodozeCustomerInfo> customer;
        if (const auto* info = std::any_cast<DodozeCustomerInfo>(&result); info && !error) customer = *info;
        promise->set_value(customer);
      });
  // Bounded by the request's own time-out.
  const auto customer = answer.get();
  if (!customer) return std::nullopt;
  return Account(customer->customerId, customer->email, account.vesselName(), account.selectedCountry());
}
