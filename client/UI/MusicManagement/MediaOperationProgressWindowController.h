#pragma once
// The modal window in front of the music page while one media operation of the service runs:
// a title (send or remove), a bar, the files done out of all, the time left and a cancel button.
// It stays at least 2.0 s on screen; it then closes by itself, except after a successful send,
// where it shows a success mark and waits for OK. A failed operation closes it at once with the
// button disabled; a canceled one closes it without the success mark.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/operation/OperationToken.h"

#include <QDialog>
#include <memory>

class IPCClientListener;
class QLabel;
class QProgressBar;
class QPushButton;
class ServiceClient;

class MediaOperationProgressWindowController : public QDialog,
                                               public ipc::OperationCallbacks,
                                               public ServiceConnectionListener {
  Q_OBJECT
  Q_PROPERTY(double currentProgress READ currentProgress NOTIFY currentProgressChanged)

 public:
  MediaOperationProgressWindowController(ServiceClient& client, quint32 unitID, const OperationToken& token,
                                         qint64 totalItemCount, QWidget* parent = nullptr);
  ~MediaOperationProgressWindowController() override;

  void closeWindow();
  void cancelClicked();

  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override;
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  // The transfer went with the service: it ends as failed, and the page says what did not arrive.
  void serviceConnectionLost() override;

  bool isWriteOpType() const { return mIsWriteOpType; }
  const QString& title() const { return mTitle; }
  double currentProgress() const { return mCurrentProgress; }
  QLabel* filesCompletedTextField() const { return mFilesCompleted; }
  QLabel* timeRemainingField() const { return mTimeRemaining; }
  QLabel* successImage() const { return mSuccessImage; }
  QPushButton* cancelButton() const { return mCancelButton; }

 signals:
  void currentProgressChanged(double percent);

 private:
  void setCurrentProgress(double percent);
  void complete(const DeviceOpProgress& progress);

  ServiceClient& mClient;
  ListenerRegistration mListening;
  quint32 mUnitID;
  OperationToken mToken;
  qint64 mTotalItemCount;
  bool mIsWriteOpType;
  QString mTitle;
  SimpleProgressAggregator mProgressAggregator;
  double mCurrentProgress = 0;
  double mTransferStartTime = 0;
  bool mCompleting = false;
  QLabel* mFilesCompleted = nullptr;
  QLabel* mSuccessImage = nullptr;
  QProgressBar* mProgress = nullptr;
  QLabel* mTimeRemaining = nullptr;
  QPushButton* mCancelButton = nullptr;
};
