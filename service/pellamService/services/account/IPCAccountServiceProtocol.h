#pragma once
// The answers of the account calls (ipc::AccountCalls, which return at once).

#include "core/account/Account.h"

#include <optional>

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
