#pragma once
// A small modal window with a title, a message and a progress bar that follows one service
// operation, or every operation of a client operation queue, until all of them have finished;
// then it closes itself (after at least 2.0 s on screen) and, when it was given a banner bar,
// posts a success or failure banner for the device. openFor() opens it for the page that follows
// the operations (DialogRunner::open, which takes the window).
//
// A window whose operations have all finished before it runs (or that follows none) sees that
// when it starts and closes after the minimum time, with its banner. When the connection to the
// service is lost (the service stopped), every operation it follows that had not ended counts as
// failed: the window closes with its failure banner, which says that the service stopped (and one
// that ended because its device stayed away says that the device was disconnected).

#include "client/IPC/ServiceConnectionListener.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <QDialog>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class OperationQueueProxy;
class QLabel;
class QProgressBar;
class ServiceClient;

class OperationProgressWindowController : public QDialog,
                                          public ipc::OperationCallbacks,
                                          public ServiceConnectionListener {
  Q_OBJECT
  Q_PROPERTY(double currentProgress READ currentProgress NOTIFY currentProgressChanged)

 public:
  struct Arguments {
    QString title;
    QString messageBody;
    QString successMessage;
    QString failureMessage;
    std::optional<OperationToken> token;              // one operation, or
    std::shared_ptr<OperationQueueProxy> queueProxy;  // every operation of the queue
    BannerBar* notificationCenter = nullptr;          // none: no banner
    quint32 unitID = 0;                               // the device whose callbacks count
    std::optional<DeviceOpProgress> earlyEnd;         // the one operation's end, heard before the window
  };

  OperationProgressWindowController(ServiceClient& client, const Arguments& arguments, QWidget* parent = nullptr);
  // The shared service client and the active item's device.
  explicit OperationProgressWindowController(Arguments arguments, QWidget* parent = nullptr);
  ~OperationProgressWindowController() override;

  // Records the start time and opens the window for `asker` (start(), then the dialog runner);
  // `ended` gets its end code when it closes (1), while the asker lives.
  Question openFor(QObject* asker, std::function<void(int)> ended = {});
  // Records the start time and shows the window: one whose operations have all ended already
  // closes after the minimum time.
  void start();
  // Closes the window once at least 2.0 s have passed since it opened.
  void closeWindow();

  SimpleProgressAggregator& progressAggregator() const { return *mAggregator; }
  double currentProgress() const { return mCurrentProgress; }
  const QString& title() const { return mTitle; }
  const QString& message() const { return mMessage; }
  const QString& successMessage() const { return mSuccessMessage; }
  const QString& failureMessage() const { return mFailureMessage; }
  double startTime() const { return mStartTime; }
  QProgressBar* progress() const { return mProgress; }
  bool isAnimating() const { return mAnimating; }

  // The listener callbacks.
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override;
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  // The service stopped: what it ran has ended, failed, and the window closes with its failure.
  void serviceConnectionLost() override;

  // The banner's words for a failed operation: the failure's words, and why where the program
  // knows it (the device was disconnected, the service stopped).
  static QString failureWords(const QString& failure, const DeviceOpProgress& failed);
  // Whether the operation ended because the service stopped under it.
  static bool endedWithTheService(const DeviceOpProgress& failed);

 signals:
  void currentProgressChanged(double percent);

 private:
  void setCurrentProgress(double percent);
  void finish();
  void startAnimation();

  ServiceClient& mClient;
  ListenerRegistration mListening;
  std::unique_ptr<SimpleProgressAggregator> mAggregator;
  BannerBar* mNotificationCenter = nullptr;
  quint32 mUnitID = 0;
  QString mTitle;
  QString mMessage;
  QString mSuccessMessage;
  QString mFailureMessage;
  double mCurrentProgress = 0.0;
  double mStartTime = 0.0;
  bool mClosing = false;
  bool mReported = false;
  bool mAnimating = false;
  QLabel* mTitleLabel = nullptr;
  QLabel* mMessageLabel = nullptr;
  QProgressBar* mProgress = nullptr;
};
