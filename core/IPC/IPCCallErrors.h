#pragma once
// Why a synchronous IPC call gave no answer ("IPCCallErrorDomain"): the service has nothing that
// serves it, refused it, its arguments were over the call's limit, or no answer came.

#include "platform/Error.h"

#include <optional>

inline constexpr char kIPCCallErrorDomain[] = "IPCCallErrorDomain";

enum IPCCallErrorCode : qint64 {
  // The call is part of the protocols, but no component of this service serves it (yet).
  kIPCCallNotServedError = 1,
  // No connection to the service, no reply within the time-out, or a reply that does not decode.
  kIPCCallNoAnswerError = 2,
  // The component refused the call; the reason is the underlying error (the caller's `Error*`
  // gets the reason itself).
  kIPCCallRefusedError = 3,
  // The call carried more bytes of arguments than the description lets it: it was not decoded.
  kIPCCallArgumentsTooLargeError = 4,
};

namespace ipc {

// "<selector> is not served by this service"
Error notServedError(const QString& selector);
// "The connection to the service was lost" (kIPCCallNoAnswerError): how an operation of the
// service ends for the user interface when the connection drops under it.
Error connectionLostError();
bool isNotServed(const Error& error);
// The reply of a call that a component refused for `reason` (kIPCCallRefusedError, with the
// reason's description and the reason as its underlying error).
Error refusedError(const Error& reason);
// "<selector> takes at most <limit> bytes of arguments; this call carried <size>"
// (kIPCCallArgumentsTooLargeError).
Error argumentsTooLargeError(const QString& selector, qint64 size, qint64 limit);

// For the dispatcher: while a scope lives on this thread, markNotServed() records that the call
// being served is not served (once per selector it is also logged), and refuseCall() that the
// component refused it for a reason the client is to hear.
class NotServedScope {
 public:
  NotServedScope();
  ~NotServedScope();
  NotServedScope(const NotServedScope&) = delete;
  NotServedScope& operator=(const NotServedScope&) = delete;
  bool notServed() const { return mNotServed; }
  const std::optional<Error>& refusal() const { return mRefusal; }

 private:
  friend void markNotServed(const char* selector);
  friend void refuseCall(const Error& reason);
  NotServedScope* mOuter;
  bool mNotServed = false;
  std::optional<Error> mRefusal;
};
void markNotServed(const char* selector);
// Called by a component while it serves a synchronous call: the reply is the refusal with
// `reason` in place of the call's empty result, and the client's sender hands the reason to its
// caller's `Error*`. Outside a call (a component called directly) it does nothing.
void refuseCall(const Error& reason);

}  // namespace ipc
