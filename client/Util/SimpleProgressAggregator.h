#pragma once
// One overall percentage, time remaining and "all finished" flag over several service
// operations, for one progress bar. Made over the tokens a page or window follows and fed every
// progress that arrives for them. The shown percentage never falls, counts only the work done
// since the aggregator was made, and is 100 once every followed operation has finished
// (succeeded, failed or cancelled).
//
// Every access to the progress map holds the aggregator's lock; the values are computed and
// announced outside it.

#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <optional>

class SimpleProgressAggregator : public QObject {
  Q_OBJECT
  Q_PROPERTY(double percentComplete READ percentComplete WRITE setPercentComplete NOTIFY percentCompleteChanged)
  Q_PROPERTY(double timeRemaining READ timeRemaining WRITE setTimeRemaining NOTIFY timeRemainingChanged)
  Q_PROPERTY(bool isComplete READ isComplete WRITE setIsComplete NOTIFY isCompleteChanged)
  Q_PROPERTY(bool isIndeterminate READ isIndeterminate WRITE setIsIndeterminate NOTIFY isIndeterminateChanged)

 public:
  explicit SimpleProgressAggregator(const QList<OperationToken>& tokens, double initialPercent = 0.0,
                                    QObject* parent = nullptr);
  // The initial percent is the sum of the given progresses' fractions; each is then applied.
  static std::unique_ptr<SimpleProgressAggregator> aggregatorWithTokens(const QList<OperationToken>& tokens,
                                                                        const QList<DeviceOpProgress>& initialProgress);
  static std::unique_ptr<SimpleProgressAggregator> aggregatorWithInitialProgress(
      const QList<DeviceOpProgress>& initialProgress);

  // True, with the values recomputed, when the progress's token is followed.
  bool updateProgress(const DeviceOpProgress& progress);
  // Follows one more operation during the run.
  void addProgress(const DeviceOpProgress& progress);

  // Over the tokens that have a progress.
  bool anyInPhase(qint32 phase) const;
  bool allInPhase(qint32 phase) const;
  bool noneInPhase(qint32 phase) const;
  std::optional<DeviceOpProgress> firstFailure() const;
  QHash<OperationToken, std::optional<DeviceOpProgress>> progresses() const;
  bool follows(const OperationToken& token) const;

  double percentComplete() const { return mPercentComplete; }
  void setPercentComplete(double value);
  double lastPercentComplete() const { return mLastPercentComplete; }
  void setLastPercentComplete(double value) { mLastPercentComplete = value; }
  double minPercent() const { return mMinPercent; }
  void setMinPercent(double value) { mMinPercent = value; }
  double maxPercent() const { return mMaxPercent; }
  void setMaxPercent(double value) { mMaxPercent = value; }
  double initialPercent() const { return mInitialPercent; }
  double timeRemaining() const { return mTimeRemaining; }
  void setTimeRemaining(double value);
  bool isComplete() const { return mIsComplete; }
  void setIsComplete(bool value);
  // The override when set, else while nothing is done yet.
  bool isIndeterminate() const;
  void setIsIndeterminate(bool value);

 signals:
  void percentCompleteChanged(double percent);
  void timeRemainingChanged(double seconds);
  void isCompleteChanged(bool complete);
  void isIndeterminateChanged(bool indeterminate);

 private:
  mutable QMutex mLock;
  QHash<OperationToken, std::optional<DeviceOpProgress>> mProgress;
  double mPercentComplete = 0.0;
  double mLastPercentComplete = 0.0;
  double mMinPercent = 0.0;
  double mMaxPercent = 0.0;
  const double mInitialPercent;
  double mTimeRemaining = 0.0;
  bool mIsComplete = false;
  std::optional<bool> mIsIndeterminateOverride;
};
