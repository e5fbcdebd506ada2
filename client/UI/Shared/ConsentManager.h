#pragma once
// The one place that decides, for a device, whether the user must be asked for data consents
// before an action goes on, asks in sheets over the main window and tells the caller the
// outcome. It asks the service's consent calls and reads their answers; it never talks to a web
// service itself.
//
// Checks run one at a time, in the order they were asked for (they wait in a queue on the main
// thread); only a check waiting for the user to sign in lets the next one run meanwhile, since
// the sign-in's own exchange checks consents before its sheet ends. A check's outcome:
//   0            the service's result was 0 (no consent applies to the device)
//   1            result 1 (all granted), or every consent that needed asking was answered
//   the service's error, or the sign-in's (202)
//   219          result 2 (a consent is withdrawn) or 5 (the account data could not be had; an
//                alert says so)
//   220          a consent's state could not be read, a consent window was closed without an
//                answer, or the service did not answer within ConsentCheckTimeoutSeconds
//                (a setting, 60 by default)
// Asked: type 1 in the opt-in window, type 3 in a consent window, types 6 and 7 together in the
// multiple-consent window; other types never. Answering type 6 refreshes types 1 and 2.

#include "client/UI/Util/ListenerRegistration.h"
#include "core/consent/ConsentRecords.h"
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <functional>
#include <memory>
#include <optional>

class FunctionListener;
class QDialog;
class QTimer;
class ServiceClient;
struct ConsentPromptPair;

class ConsentManager : public QObject {
  Q_OBJECT

 public:
  using Completion = std::function<void(const std::optional<quint64>& result, const std::optional<Error>& error)>;
  // The setting of the service's answer time, in seconds.
  static constexpr char kTimeoutSetting[] = "ConsentCheckTimeoutSeconds";
  static constexpr double kDefaultTimeoutSeconds = 60;

  // The program's manager, of the shared service client.
  static ConsentManager& sharedInstance();
  // The manager of a client (one per client; tests have their own fake client).
  static ConsentManager& forClient(ServiceClient& client);
  // Drops the manager of a client that goes away (the tests' fake clients).
  static void releaseClient(ServiceClient& client);
  // A request id for a consent check of this program, none used before by any program: the
  // service's answer names it, so each asker takes its own answer.
  static quint64 newCheckId();
  // The sheets' window: the main window unless the test gives another.
  void setWindowProvider(std::function<QWidget*()> provider) { mWindowProvider = std::move(provider); }

  // Queues the check; the completion runs once, on the main thread.
  void checkForConsents(const CheckConsentsRequest& request, Completion completion);
  // The checks waiting for their turn, and whether one runs.
  int queuedCount() const { return int(mQueue.size()); }
  bool isChecking() const { return mCurrent != nullptr; }
  const std::optional<CheckConsentsRequest>& lastRequest() const { return mLastRequest; }

  explicit ConsentManager(ServiceClient& client);
  ~ConsentManager() override;

 private:
  struct Check;
  void startNext();
  void startCheckConsents();
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error);
  void promptSignIn();
  void findConsentsToPrompt();
  void getConsentComplete(const std::optional<GetConsentResponse>& response, const std::optional<Error>& error);
  void startPromptForConsent();
  void promptMultipleConsentModal(const QList<ConsentPromptPair>& multiple, const QList<ConsentPromptPair>& single);
  void promptSingularConsentModals(const QList<ConsentPromptPair>& single);
  void refreshConsents(const QList<ConsentType>& types);
  void finish(const std::optional<quint64>& result, const std::optional<Error>& error);
  void waitForService();
  void serviceAnswered();
  QWidget* window() const;

  ServiceClient& mClient;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  std::function<QWidget*()> mWindowProvider;
  QQueue<std::shared_ptr<Check>> mQueue;
  std::shared_ptr<Check> mCurrent;
  // Checks waiting for their sign-in sheet while the sign-in's own check runs.
  QList<std::shared_ptr<Check>> mSuspended;
  std::optional<CheckConsentsRequest> mLastRequest;
  QTimer* mTimeout = nullptr;
};
