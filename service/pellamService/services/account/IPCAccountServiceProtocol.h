#pragma once
// The account calls that the user-interface program makes over the IPC connection; each
// returns at once and the answer follows through AccountServiceDelegate.

#include "core/account/Account.h"

#include <optional>

class IPCAccountServiceProtocol {
 public:
  virtual ~IPCAccountServiceProtocol() = default;
  virtual void addAccount(const AddAccountRequest& request) = 0;
  virtual void removeAccount(const RemoveAccountRequest& request) = 0;
  virtual void getAllAccounts(const GetAllAccountsRequest& request) = 0;
  virtual void getAccount(const GetAccountRequest& request) = 0;
};

// The answers of the account calls; nothing when the call failed. Every callback is optional;
// they come from a background thread while the service's delegate lock is held.
class AccountServiceDelegate {
 public:
  virtual ~AccountServiceDelegate() = default;
  virtual void addAccountComplete(const std::optional<AddAccountResponse>&) {}
  virtual void removeAccountComplete(const std::optional<RemoveAccountResponse>&) {}
  virtual void getAllAccountsComplete(const std::optional<GetAllAccountsResponse>&) {}
  virtual void getAccountComplete(const std::optional<GetAccountResponse>&) {}
};
