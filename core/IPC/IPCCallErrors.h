#pragma once
// Why a synchronous IPC call gave no answer ("IPCCallErrorDomain"): the service has nothing that
// serves it, or no answer came.

#include "platform/Error.h"

inline constexpr char kIPCCallErrorDomain[] = "IPCCallErrorDomain";

enum IPCCallErrorCode : qint64 {
  // The call is part of the protocols, but no component of this service serves it (yet).
  kIPCCallNotServedError = 1,
  // No connection to the service, no reply within the time-out, or a reply that does not decode.
  kIPCCallNoAnswerError = 2,
};

namespace ipc {

// "<selector> is not served by this service"
Error notServedError(const QString& selector);
// "The connection to the service was lost" (kIPCCallNoAnswerError): how an operation of the
// service ends for the user interface when the connection drops under it.
Error connectionLostError();
bool isNotServed(const Error& error);

// For the dispatcher: while a scope lives on this thread, markNotServed() records that the call
// being served is not served (once per selector it is also logged).
class NotServedScope {
 public:
  NotServedScope();
  ~NotServedScope();
  NotServedScope(const NotServedScope&) = delete;
  NotServedScope& operator=(const NotServedScope&) = delete;
  bool notServed() const { return mNotServed; }

 private:
  friend void markNotServed(const char* selector);
  NotServedScope* mOuter;
  bool mNotServed = false;
};
void markNotServed(const char* selector);

}  // namespace ipc
