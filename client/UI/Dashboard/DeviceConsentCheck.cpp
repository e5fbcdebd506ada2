#include "client/UI/Dashboard/DeviceConsentCheck.h"

#include "client/UI/PageFactory.h"
#include "client/UI/Util/DialogRunner.h"
#include "client/UI/Util/ServiceClient.h"
#include "platform/Log.h"

#include <QTimer>

namespace {

constexpr auto kConsentWindow = "ConsentWindowController";

// The consent pages of the sign-in flow ask the user; their window ends with 1 when given. Until
// that window is built into the program nobody can be asked: a stand-in window would only hold
// the dashboard until closed and then count as a refusal.
std::optional<bool> promptWithConsentWindow(quint32 unitId, ConsentResult result) {
  if (!PageFactory::hasWindow(QLatin1String(kConsentWindow))) {
    DLOG_WARN("Consents of device {} need the user, but no consent window is built in; they stay unanswered", unitId);
    return std::nullopt;
  }
  QDialog* window = PageFactory::createWindow(
      QLatin1String(kConsentWindow), nullptr,
      {{QStringLiteral("unitId"), unitId}, {QStringLiteral("consentResult"), static_cast<qulonglong>(result)}});
  const int answer = DialogRunner::shared().runModal(*window);
  window->deleteLater();
  return answer == 1;
}

}  // namespace

DeviceConsentCheck::DeviceConsentCheck(ServiceClient& client) : mClient(client), mPrompt(promptWithConsentWindow) {}

DeviceConsentCheck::~DeviceConsentCheck() { abandonAll(); }

QFuture<bool> DeviceConsentCheck::checkForConsents(const CheckConsentsRequest& request) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> future = promise->future();
  IPCServiceProtocol* service = mClient.service();
  if (!service) {
    promise->addResult(false);
    promise->finish();
    return future;
  }
  mPending[request.unitId].enqueue(promise);
  service->checkConsents(request);
  return future;
}

void DeviceConsentCheck::checkConsentsComplete(const CheckConsentsResponse& response,
                                               const std::optional<Error>& error) {
  auto it = mPending.find(response.unitId);
  if (it == mPending.end() || it->isEmpty()) return;
  const PromisePtr promise = it->dequeue();
  if (it->isEmpty()) mPending.erase(it);
  bool granted = false;
  if (error) {
    DLOG_WARN("Consent check for device {} failed (Error Code: {})", response.unitId, static_cast<long>(error->code()));
  } else {
    switch (response.consentResult) {
      case kConsentResultNotApplicable:
      case kConsentResultGranted: granted = true; break;
      case kConsentResultNotGranted: break;
      default: promptLater(promise, response.unitId, response.consentResult); return;
    }
  }
  promise->addResult(granted);
  promise->finish();
}

void DeviceConsentCheck::promptLater(const PromisePtr& promise, quint32 unitId, ConsentResult result) {
  mPrompting.removeIf([](const PromisePtr& p) { return p->future().isFinished(); });
  mPrompting.append(promise);
  // Holds no pointer to the check: the owner may be gone before the turn comes.
  QTimer::singleShot(0, [promise, prompt = mPrompt, unitId, result] {
    if (promise->future().isCanceled()) return;  // abandoned before its turn
    const std::optional<bool> granted = prompt ? prompt(unitId, result) : std::optional<bool>(false);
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
    for (const auto& promise : queue) {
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
