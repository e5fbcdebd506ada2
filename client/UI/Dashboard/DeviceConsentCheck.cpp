#include "client/UI/Dashboard/DeviceConsentCheck.h"

#include "client/UI/Shared/ConsentManager.h"
#include "client/UI/Util/ServiceClient.h"
#include "platform/Log.h"

#include <QTimer>

DeviceConsentCheck::DeviceConsentCheck(ServiceClient& client) : mClient(client) {}

DeviceConsentCheck::~DeviceConsentCheck() { abandonAll(); }

QFuture<bool> DeviceConsentCheck::checkForConsents(const CheckConsentsRequest& request) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> future = promise->future();
  IPCServiceProtocol* service = mClient.service();
  if (!service) {
    // Without the service (gone, or starting again) nothing is known of the consents: the check
    // is left undecided, as one waiting for a sign-in is, and the user stays where they are.
    promise->future().cancel();
    promise->finish();
    return future;
  }
  CheckConsentsRequest asked = request;
  asked.requestId = ConsentManager::newCheckId();
  mPending[request.unitId].enqueue({promise, asked});
  service->checkConsents(asked);
  return future;
}

void DeviceConsentCheck::checkConsentsComplete(const CheckConsentsResponse& response,
                                               const std::optional<Error>& error) {
  auto it = mPending.find(response.unitId);
  if (it == mPending.end() || it->isEmpty()) return;
  // Every asker of the program, and of other programs, hears every answer: the request id names
  // the check (an answer without one, from an older service, is the next of the unit's).
  qsizetype index = 0;
  if (response.requestId != 0) {
    while (index < it->size() && it->at(index).request.requestId != response.requestId) ++index;
    if (index == it->size()) return;
  }
  const auto [promise, request] = it->takeAt(index);
  if (it->isEmpty()) mPending.erase(it);
  bool granted = false;
  if (error) {
    DLOG_WARN("Consent check for device {} failed (Error Code: {})", response.unitId, static_cast<long>(error->code()));
  } else {
    switch (response.consentResult) {
      case kConsentResultNotApplicable:
      case kConsentResultGranted: granted = true; break;
      case kConsentResultNotGranted: break;
      case kConsentResultSignIn:
        // The navigation bar asks for the missing sign-in; the check waits for the user's next
        // visit (its continuations do not run).
        if (!mPrompt) {
          promise->future().cancel();
          promise->finish();
          return;
        }
        promptLater(promise, request, response.consentResult);
        return;
      default: promptLater(promise, request, response.consentResult); return;
    }
  }
  promise->addResult(granted);
  promise->finish();
}

void DeviceConsentCheck::promptLater(const PromisePtr& promise, const CheckConsentsRequest& request,
                                     ConsentResult result) {
  mPrompting.removeIf([](const PromisePtr& p) { return p->future().isFinished(); });
  mPrompting.append(promise);
  // Holds no pointer to the check: the owner may be gone before the turn comes.
  QTimer::singleShot(0, [promise, prompt = mPrompt, request, result, client = &mClient] {
    if (promise->future().isCanceled()) return;  // abandoned before its turn
    if (!prompt) {
      // The consent manager asks again and asks the user (sign-in, consent windows).
      ConsentManager::forClient(*client).checkForConsents(
          request, [promise](const std::optional<quint64>& outcome, const std::optional<Error>&) {
            if (promise->future().isFinished()) return;  // abandoned while the user was asked
            promise->addResult(outcome.has_value());
            promise->finish();
          });
      return;
    }
    const std::optional<bool> granted = prompt(request.unitId, result);
    if (promise->future().isFinished()) return;  // abandoned while the user was asked
    if (!granted) {
      promise->future().cancel();
    } else {
      promise->addResult(*granted);
    }
    promise->finish();
  });
}

void DeviceConsentCheck::abandonAll() {
  const auto pending = std::exchange(mPending, {});
  for (const auto& queue : pending) {
    for (const auto& [promise, request] : queue) {
      promise->future().cancel();
      promise->finish();
    }
  }
  for (const auto& promise : std::exchange(mPrompting, {})) {
    if (promise->future().isFinished()) continue;
    promise->future().cancel();
    promise->finish();
  }
}

int DeviceConsentCheck::pendingCount() const {
  int count = 0;
  for (const auto& queue : mPending) count += queue.size();
  return count;
}
