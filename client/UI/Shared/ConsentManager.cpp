#include "client/UI/Shared/ConsentManager.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/ConsentWindows.h"
#include "client/UI/Shared/RevokeConsentWindows.h"
#include "client/UI/Shared/SSOUtilities.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/SheetAttachment.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>
#include <atomic>

namespace {

// Answering a type renews the cached state of these types.
const QHash<ConsentType, QList<ConsentType>>& consentsToRefresh() {
  static const QHash<ConsentType, QList<ConsentType>> map{
      {kConsentTypeKinexaPrivacy, {kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload}}};
  return map;
}

Error managerError(VastelErrorCode code) { return vastelError(code, QString()); }

}  // namespace

struct ConsentManager::Check {
  CheckConsentsRequest request;
  Completion completion;
  QList<ConsentType> pendingIndividualRequests;
  QList<ConsentPromptPair> consentsToPrompt;
  bool signingIn = false;
};

ConsentManager& ConsentManager::sharedInstance() { return forClient(ServiceClient::shared()); }

namespace {
QHash<ServiceClient*, ConsentManager*>& managers() {
  static QHash<ServiceClient*, ConsentManager*> map;
  return map;
}
}  // namespace

ConsentManager& ConsentManager::forClient(ServiceClient& client) {
  ConsentManager*& manager = managers()[&client];
  if (!manager) manager = new ConsentManager(client);
  return *manager;
}

void ConsentManager::releaseClient(ServiceClient& client) { delete managers().take(&client); }

quint64 ConsentManager::newCheckId() {
  static std::atomic<quint32> last{0};
  return (quint64(QCoreApplication::applicationPid()) << 32) | ++last;
}

ConsentManager::ConsentManager(ServiceClient& client)
    : mClient(client),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mClient, mReplies),
      mWindowProvider(programWindow) {
  mTimeout = new QTimer(this);
  mTimeout->setSingleShot(true);
  connect(mTimeout, &QTimer::timeout, this, [this] {
    DLOG_WARN("Failed to check for consents: the service did not answer in time");
    finish(std::nullopt, managerError(kVastelConsentUnansweredError));
  });
  mReplies->onCheckConsentsComplete = [this](const CheckConsentsResponse& response, const std::optional<Error>& error) {
    checkConsentsComplete(response, error);
  };
  mReplies->onGetConsentComplete = [this](const std::optional<GetConsentResponse>& response,
                                          const std::optional<Error>& error) { getConsentComplete(response, error); };
  mListening.start();
}

ConsentManager::~ConsentManager() = default;

QWidget* ConsentManager::window() const { return mWindowProvider ? mWindowProvider() : nullptr; }

void ConsentManager::checkForConsents(const CheckConsentsRequest& request, Completion completion) {
  auto check = std::make_shared<Check>();
  check->request = request;
  check->completion = std::move(completion);
  mQueue.enqueue(std::move(check));
  // The turn is taken on a later turn of the event loop, never inside the caller's call.
  QTimer::singleShot(0, this, [this] { startNext(); });
}

void ConsentManager::startNext() {
  if (mQueue.isEmpty()) return;
  if (mCurrent) {
    // A check that waits for the sign-in sheet lends its turn: the sign-in's own exchange checks
    // consents too, and the sheet ends only after that check.
    if (!mCurrent->signingIn) return;
    mSuspended.push_back(std::exchange(mCurrent, nullptr));
  }
  mCurrent = mQueue.dequeue();
  startCheckConsents();
}

void ConsentManager::waitForService() {
  const double seconds = platform::UserDefaults::standard().doubleForKey(QString::fromLatin1(kTimeoutSetting));
  mTimeout->start(int((seconds > 0 ? seconds : kDefaultTimeoutSeconds) * 1000));
}

void ConsentManager::serviceAnswered() { mTimeout->stop(); }

void ConsentManager::startCheckConsents() {
  mCurrent->pendingIndividualRequests.clear();
  mCurrent->consentsToPrompt.clear();
  mLastRequest = mCurrent->request;
  IPCServiceProtocol* service = mClient.service();
  if (!service) {
    finish(std::nullopt, managerError(kVastelConsentUnansweredError));
    return;
  }
  mCurrent->request.requestId = newCheckId();
  waitForService();
  service->checkConsents(mCurrent->request);
}

void ConsentManager::checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error) {
  if (!mCurrent || !mTimeout->isActive() || response.unitId != mCurrent->request.unitId) return;
  // The answer of another asker's check.
  if (response.requestId != 0 && response.requestId != mCurrent->request.requestId) return;
  if (!mCurrent->pendingIndividualRequests.isEmpty()) return;
  serviceAnswered();
  if (error) {
    DLOG_WARN("Failed to check for consents: {}", error->localizedDescription());
    return finish(std::nullopt, error);
  }
  switch (response.consentResult) {
    case kConsentResultNotApplicable:
    case kConsentResultGranted: return finish(response.consentResult, std::nullopt);
    case kConsentResultNotGranted: return finish(std::nullopt, managerError(kVastelConsentNotGrantedError));
    case kConsentResultAskUser: return findConsentsToPrompt();
    case kConsentResultSignIn: return promptSignIn();
    case kConsentResultCountryUnknown:
      finish(std::nullopt, managerError(kVastelConsentNotGrantedError));
      QTimer::singleShot(0, this, [this] {
        DialogRunner::shared().ask(AlertSpec{QStringLiteral("GenericManifestFailureHeader"),
                                             QStringLiteral("ServerError"),
                                             {QStringLiteral("OkButton")}},
                                   window());
      });
      return;
    default:
      // Results the service does not give: nothing is granted.
      return finish(std::nullopt, managerError(kVastelConsentNotGrantedError));
  }
}

void ConsentManager::promptSignIn() {
  std::weak_ptr<Check> check = mCurrent;
  mCurrent->signingIn = true;
  SSOUtilities::promptForOAuth(window(), std::make_shared<SSOConfig>(kSsoStateCreateAccountShown),
                               [this, check](const std::optional<int>& signedIn, const std::optional<Error>& error) {
                                 const std::shared_ptr<Check> waiting = check.lock();
                                 if (!waiting) return;
                                 waiting->signingIn = false;
                                 if (waiting != mCurrent) return;
                                 if (!signedIn) return finish(std::nullopt, error);
                                 startCheckConsents();  // the same turn, asked again
                               });
  // Checks that came while this one was asked resume now that the sheet is up.
  QTimer::singleShot(0, this, [this] { startNext(); });
}

void ConsentManager::findConsentsToPrompt() {
  IPCServiceProtocol* service = mClient.service();
  mCurrent->pendingIndividualRequests = mCurrent->request.consentTypes;
  if (!service || mCurrent->pendingIndividualRequests.isEmpty()) return startPromptForConsent();
  waitForService();
  const CheckConsentsRequest request = mCurrent->request;
  for (ConsentType type : request.consentTypes) service->getConsent(GetConsentRequest{request.unitId, type, true});
}

void ConsentManager::getConsentComplete(const std::optional<GetConsentResponse>& response,
                                        const std::optional<Error>& error) {
  if (!mCurrent || mCurrent->pendingIndividualRequests.isEmpty()) return;
  if (response && response->unitId != mCurrent->request.unitId) return;
  if (!response && !error) return;
  if (error || response->consentState == kConsentStateFailed) {
    serviceAnswered();
    DLOG_WARN("Failed to check for consents: {}",
              error ? error->localizedDescription() : QStringLiteral("the state could not be read"));
    return finish(std::nullopt, error ? error : std::optional<Error>(managerError(kVastelConsentUnansweredError)));
  }
  if (!mCurrent->pendingIndividualRequests.removeOne(response->consentType)) return;
  if (response->consentState == kConsentStateExpired || response->consentState == kConsentStateUnknown)
    mCurrent->consentsToPrompt.append(ConsentPromptPair{response->consentType, response->consentState});
  if (mCurrent->pendingIndividualRequests.isEmpty()) {
    serviceAnswered();
    startPromptForConsent();
  }
}

void ConsentManager::startPromptForConsent() {
  QList<ConsentPromptPair> multiple, single;
  for (const ConsentPromptPair& pair : mCurrent->consentsToPrompt) {
    if (pair.consentType == kConsentTypeKinexaPrivacy || pair.consentType == kConsentTypeGolfPrivacy) multiple << pair;
    if (pair.consentType == kConsentTypeKinexaUpload || pair.consentType == kConsentTypeAutomotiveGeneral)
      single << pair;
  }
  if (!multiple.isEmpty()) return promptMultipleConsentModal(multiple, single);
  if (!single.isEmpty()) return promptSingularConsentModals(single);
  finish(1, std::nullopt);
}

void ConsentManager::promptMultipleConsentModal(const QList<ConsentPromptPair>& multiple,
                                                const QList<ConsentPromptPair>& single) {
  auto* sheet = new MultipleConsentWindowController(mCurrent->request.unitId, mClient, multiple, window());
  std::weak_ptr<Check> check = mCurrent;
  safeBeginSheet(sheet, window(), [this, check, multiple, single](QDialog* ended, int code) {
    ended->deleteLater();
    if (check.expired() || check.lock() != mCurrent) return;
    if (code != 1) return finish(std::nullopt, managerError(kVastelConsentUnansweredError));
    QList<ConsentType> types;
    for (const ConsentPromptPair& pair : multiple) types << pair.consentType;
    refreshConsents(types);
    if (!single.isEmpty()) return promptSingularConsentModals(single);
    finish(1, std::nullopt);
  });
}

void ConsentManager::promptSingularConsentModals(const QList<ConsentPromptPair>& single) {
  struct Round {
    int open = 0;
    bool failed = false;
    QList<ConsentType> answered;
  };
  auto round = std::make_shared<Round>();
  round->open = int(single.size());
  std::weak_ptr<Check> check = mCurrent;
  for (const ConsentPromptPair& pair : single) {
    QDialog* sheet = nullptr;
    int answerCode = 1;
    if (pair.consentType == kConsentTypeKinexaUpload) {
      sheet = new RevokeConsentOptInOptOutWindowController(mClient, true, nullptr, nullptr, window());
      answerCode = kRevokeGoOnCode;
    } else {
      sheet = new ConsentModalWindowController(mCurrent->request.unitId, mClient, pair.consentType, pair.consentState,
                                               window());
    }
    safeBeginSheet(sheet, window(), [this, check, round, pair, answerCode](QDialog* ended, int code) {
      ended->deleteLater();
      --round->open;
      if (code == answerCode) {
        round->answered << pair.consentType;
      } else {
        round->failed = true;
      }
      if (round->open > 0 || check.expired() || check.lock() != mCurrent) return;
      refreshConsents(round->answered);
      if (round->failed) return finish(std::nullopt, managerError(kVastelConsentUnansweredError));
      finish(1, std::nullopt);
    });
  }
}

void ConsentManager::refreshConsents(const QList<ConsentType>& types) {
  QList<ConsentType> collected;
  for (ConsentType type : types)
    for (ConsentType refreshed : consentsToRefresh().value(type))
      if (!collected.contains(refreshed)) collected << refreshed;
  IPCServiceProtocol* service = mClient.service();
  if (!service || !mLastRequest) return;
  for (ConsentType type : collected) service->refreshConsent(RefreshConsentRequest{mLastRequest->unitId, type});
}

void ConsentManager::finish(const std::optional<quint64>& result, const std::optional<Error>& error) {
  if (!mCurrent) return;
  serviceAnswered();
  const std::shared_ptr<Check> check = std::exchange(mCurrent, nullptr);
  // A check that lent its turn to the sign-in's takes it back.
  if (!mSuspended.isEmpty()) mCurrent = mSuspended.takeLast();
  if (check->completion) check->completion(result, error);
  QTimer::singleShot(0, this, [this] { startNext(); });
}
