#pragma once
// The two protocols between the sign-in page, the object that turns its service ticket into the
// tokens of one web service (the exchanger) and the sheet around them:
//   page ──startSsoTicketExchange(ticket)──> exchanger ──completedWithStatus(status, error)──> sheet
// The page marks the exchanger cancelled when the user cancels (its later steps stop) and
// waiting while the exchange runs (the page keeps its busy indicator).

#include "platform/Error.h"

#include <QString>
#include <optional>

enum SsoCompletionStatus : int {
  kSsoCompletionSuccess = 1,         // the sheet ends with code 1
  kSsoCompletionCancelled = 2,       // the user cancelled, or declined a follow-up question
  kSsoCompletionKeychainFailed = 3,  // the token could not be kept in the keychain
  kSsoCompletionFailedWithRetry = 4  // the exchange failed; the user may retry
};

class SSODelegate {
 public:
  virtual ~SSODelegate() = default;
  virtual void completedWithStatus(int status, const std::optional<Error>& error) = 0;
};

class TicketExchanger {
 public:
  virtual ~TicketExchanger() = default;
  virtual void startSsoTicketExchange(const QString& ticket) = 0;

  bool isCancelled() const { return mIsCancelled; }
  void setIsCancelled(bool cancelled) { mIsCancelled = cancelled; }
  bool isWaitingOnTicketExchange() const { return mIsWaiting; }
  void setIsWaitingOnTicketExchange(bool waiting) { mIsWaiting = waiting; }
  // Gets the outcome; not owned (in practice the sheet, which owns the exchanger).
  SSODelegate* delegate() const { return mDelegate; }
  void setDelegate(SSODelegate* delegate) { mDelegate = delegate; }

 protected:
  // Reports to the delegate, when there is one.
  void report(int status, const std::optional<Error>& error = std::nullopt) {
    if (mDelegate) mDelegate->completedWithStatus(status, error);
  }

 private:
  bool mIsCancelled = false;
  bool mIsWaiting = false;
  SSODelegate* mDelegate = nullptr;
};
