#include "client/UI/Dashboard/DeviceConsentCheck.h"

#include "client/UI/PageFactory.h"
#include "client/UI/Util/DialogRunner.h"
#include "client/UI/Util/ServiceClient.h"
#include "platform/Log.h"

namespace {

// The consent pages of the sign-in flow ask the user; their window ends with 1 when given.
bool promptWithConsentWindow(quint32 unitId, ConsentResult result) {
  QDialog* window = PageFactory::createWindow(QStringLiteral("ConsentWindowController"), nullptr,
                                              {{QStringLiteral("unitId"), unitId},
                                               {QStringLiteral("consentResult"), static_cast<qulonglong>(result)}});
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

void DeviceConsentCheck::checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error) {
  auto it = mPending.find(response.unitId);
  if (it == mPending.end() || it->isEmpty()) return;
  const std::shared_ptr<QPromise<bool>> promise = it->dequeue();
  if (it->isEmpty()) mPending.erase(it);
  bool granted = false;
  if (error) {
    DLOG_WARN("Consent check for device {} failed (Error Code: {})", response.unitId, static_cast<long>(error->code()));
  } else {
    switch (response.consentResult) {
      case kConsentResultNotApplicable:
      case kConsentResultGranted:
        granted = true;
        break;
      case kConsentResultNotGranted:
        break;
      default:
        granted = mPrompt && mPrompt(response.unitId, response.consentResult);
        break;
    }
  }
  promise->addResult(granted);
  promise->finish();
}

void DeviceConsentCheck::abandonAll() {
  const auto pending = std::exchange(mPending, {});
  for (const auto& queue : pending) {
    for (const auto& promise : queue) {
      promise->future().cancel();
      promise->finish();
    }
  }
}

int DeviceConsentCheck::pendingCount() const {
  int count = 0;
  for (const auto& queue : mPending) count += queue.size();
  return count;
}
