#pragma once
// Asks the service's consent service whether a device's consents of some types are granted, as
// a future that the caller continues on its own thread with `.then(context, ...)`:
//
//   check.checkForConsents(request).then(this, [this](bool granted) { ... });
//
// The service answers every check with checkConsentsComplete:error: for the unit id; answers
// come back in the order of the checks of that unit. An answer that needs the user (ask, sign
// in, unknown country) goes to the prompt, whose yes grants. A check still waiting when the
// owner stops listening (`abandonAll`) is cancelled: its continuations do not run.

#include "core/consent/ConsentRecords.h"
#include "platform/Error.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QQueue>
#include <functional>
#include <memory>
#include <optional>

class ServiceClient;

class DeviceConsentCheck {
 public:
  // Asks the user for the consents of a unit id; true when given.
  using Prompt = std::function<bool(quint32 unitId, ConsentResult result)>;

  explicit DeviceConsentCheck(ServiceClient& client);
  ~DeviceConsentCheck();

  void setPrompt(Prompt prompt) { mPrompt = std::move(prompt); }
  // Fulfilled with true when every consent asked for is granted (or does not apply).
  QFuture<bool> checkForConsents(const CheckConsentsRequest& request);
  // The consent service's answer, from the owner's listener.
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error);
  void abandonAll();
  int pendingCount() const;

 private:
  ServiceClient& mClient;
  Prompt mPrompt;
  QHash<quint32, QQueue<std::shared_ptr<QPromise<bool>>>> mPending;
};
