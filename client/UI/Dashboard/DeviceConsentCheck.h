#pragma once
// Asks the service's consent service whether a device's consents of some types are granted, as
// a future that the caller continues on its own thread with `.then(context, ...)`:
//
//   check.checkForConsents(request).then(this, [this](bool granted) { ... });
//
// The service answers every check with checkConsentsComplete:error: for the unit id and the
// check's request id, to every listener; an answer of another asker's check (or of a check
// abandoned here) is left alone. An answer that needs the user (ask, sign
// in, unknown country) goes to the prompt, whose yes grants. The prompt runs on a later turn of
// the event loop, never inside the answer's delivery: answers can be served while a synchronous
// call of a page transition waits, and a window run there would hold that transition half done.
// The program's prompt is the consent manager, which asks the service again and the user in its
// sheets; its fulfilled outcome grants. A device that needs its sign-in first is left undecided:
// the navigation bar asks for the sign-in; so is a check made while there is no service. A check still waiting, for the
// service or for its prompt, when the owner stops listening (`abandonAll`) or that a test prompt leaves undecided is
// cancelled: its continuations do not run.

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
  // A prompt of the tests in place of the consent manager: true when given, nothing when the
  // user cannot be asked.
  using Prompt = std::function<std::optional<bool>(quint32 unitId, ConsentResult result)>;

  explicit DeviceConsentCheck(ServiceClient& client);
  ~DeviceConsentCheck();

  void setPrompt(Prompt prompt) { mPrompt = std::move(prompt); }
  // Fulfilled with true when every consent asked for is granted (or does not apply).
  QFuture<bool> checkForConsents(const CheckConsentsRequest& request);
  // The consent service's answer, from the owner's listener.
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error);
  void abandonAll();
  // The checks waiting for the service's answer (not those waiting for their prompt).
  int pendingCount() const;

 private:
  using PromisePtr = std::shared_ptr<QPromise<bool>>;
  struct Pending {
    PromisePtr promise;
    CheckConsentsRequest request;
  };
  void promptLater(const PromisePtr& promise, const CheckConsentsRequest& request, ConsentResult result);

  ServiceClient& mClient;
  Prompt mPrompt;
  QHash<quint32, QQueue<Pending>> mPending;
  QList<PromisePtr> mPrompting;
};
