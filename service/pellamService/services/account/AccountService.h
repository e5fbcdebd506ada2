#pragma once
// The user's shop accounts in the service: a dictionary from customer GUID to the stored
// account, kept in "Accounts.plist" of the Accounts folder (written atomically after every
// change, read once at start), and refreshed from the maker's customer web service with the
// account's sign-in token from the keychain.
//
// The IPC calls return at once; their work runs on the shared thread pool, one call after the
// other under the dictionary's lock (also while a customer query is awaited), and the answer
// goes to every registered delegate from that thread.

#include "core/IPC/IPCAccountCalls.h"
#include "core/account/AccountRecords.h"
#include "platform/ObserverSet.h"
#include "service/pellamService/services/account/IPCAccountServiceProtocol.h"

#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

class OAuthUtil;

// Writes a dictionary as a property list.
class DictionaryUtil {
 public:
  virtual ~DictionaryUtil() = default;
  virtual bool writeToFile(const QString& path, const QVariantMap& dictionary, bool atomically);
};

class AccountService : public ipc::AccountCalls {
 public:
  static AccountService& sharedInstance();
  // A service of its own (tests); the program uses sharedInstance(). Loads the account file.
  AccountService(OAuthUtil& oauthUtil, std::shared_ptr<DictionaryUtil> dictUtil = std::make_shared<DictionaryUtil>());
  ~AccountService() override;
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  void addAccount(const AddAccountRequest& request) override;
  void removeAccount(const RemoveAccountRequest& request) override;
  void getAllAccounts(const GetAllAccountsRequest& request) override;
  void getAccount(const GetAccountRequest& request) override;

  // Delegates are not owned: one removes itself before it goes away.
  void addAccountServiceDelegate(AccountServiceDelegate* delegate);
  void removeAccountServiceDelegate(AccountServiceDelegate* delegate);

  // Writes the dictionary to the account file, making the Accounts folder first (an item
  // that is not a folder is replaced).
  bool saveAccountsToDisk();
  // The account with the customer record's id and e-mail, the rest kept; nothing without a
  // stored token or when the customer query fails. Waits for the query: not for the main thread.
  std::optional<Account> getUpdatedAccountFromServer(const Account& account);

  static QString accountFilePath();

  // The stored form of an account, and back (nothing for data that does not decode).
  static QByteArray archive(const Account& account);
  static std::optional<Account> unarchive(const QByteArray& data);

 private:
  // Runs `work` on the thread pool and tells every delegate its answer with `callback`.
  template <typename Answer>
  void answerInBackground(std::function<std::optional<Answer>()> work,
                          void (AccountServiceDelegate::*callback)(const std::optional<Answer>&));
  void storeLocked(const Account& account);
  // The stored accounts that can be read (the dictionary's lock is held).
  QList<Account> storedAccountsLocked() const;

  OAuthUtil& mOAuthUtil;
  std::shared_ptr<DictionaryUtil> mDictUtil;
  std::mutex mAccountsLock;
  QVariantMap mAccounts;
  platform::ObserverSet<AccountServiceDelegate*> mDelegates;
};
