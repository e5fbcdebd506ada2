#pragma once
// The state of one device operation as the user-interface program sees it: phase, barriers,
// progress and operation-specific values. The service changes its operation's
// MutableDeviceOpProgress (under the operation's lock) and hands out copies; a mutable record is
// written as a DeviceOpProgress, so receivers always hold the immutable class.

#include "core/operation/OperationToken.h"
#include "core/operation/OperationTypes.h"
#include "ipc-coder/IPCCoder.h"

#include <QString>
#include <QVariantMap>

// User-info keys of progress records: the error of a failed operation, the result of one that
// succeeded (the bytes read, a response record), and the media operations' lists and counts.
inline constexpr char kProgressErrorKey[] = "progress_error";
inline constexpr char kProgressResponseKey[] = "progress_response";
inline constexpr char kProgressMediaItemsKey[] = "progress_media_items";
inline constexpr char kProgressPlaylistMediaItemsKey[] = "progress_playlist_media_items";
inline constexpr char kProgressCompletedTransfersKey[] = "progress_completed_transfers";
inline constexpr char kProgressTransferableMediaItemsKey[] = "progress_transferable_media_items";
inline constexpr char kProgressInstallOptionsKey[] = "progress_install_options";

class DeviceOpProgress {
 public:
  static constexpr char kClassName[] = "DeviceOpProgress";

  DeviceOpProgress() = default;
  // Phase 0, no barriers, the other fields empty or 0.
  explicit DeviceOpProgress(OperationToken token) : mToken(std::move(token)) {}

  const OperationToken& token() const { return mToken; }
  const QString& displayName() const { return mDisplayName; }
  qint32 phase() const { return mPhase; }
  quint64 barriers() const { return mBarriers; }
  const QVariantMap& userInfo() const { return mUserInfo; }
  double percentComplete() const { return mPercentComplete; }
  double timeRemaining() const { return mTimeRemaining; }              // seconds; -1 unknown
  double currentTransferRate() const { return mCurrentTransferRate; }  // KB per second

  bool isComplete() const { return isCompletePhase(mPhase); }
  // True when every bit of the mask is set.
  bool hasBarrier(quint64 mask) const { return (mBarriers & mask) == mask; }
  // "[name] Phase:N Barriers:N Progress F%"
  QString description() const;

  // A copy of a mutable record is an immutable one.
  DeviceOpProgress copy() const { return *this; }

  bool operator==(const DeviceOpProgress&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mToken);
    c.codeString(s.mDisplayName);
    c.codeInt(s.mPhase);
    c.codeUint64(s.mBarriers);
    c.codeDictionary(s.mUserInfo);
    c.codeDouble(s.mPercentComplete);
    c.codeDouble(s.mTimeRemaining);
    c.codeDouble(s.mCurrentTransferRate);
  }
  CODED_RECORD_FROM_FIELDS(DeviceOpProgress)

 protected:
  OperationToken mToken;
  QString mDisplayName;
  qint32 mPhase = kPhaseNotStarted;
  quint64 mBarriers = 0;
  QVariantMap mUserInfo;
  double mPercentComplete = 0.0;
  double mTimeRemaining = 0.0;
  double mCurrentTransferRate = 0.0;
};

class MutableDeviceOpProgress : public DeviceOpProgress {
 public:
  MutableDeviceOpProgress() = default;
  explicit MutableDeviceOpProgress(OperationToken token) : DeviceOpProgress(std::move(token)) {}

  void setDisplayName(const QString& name) { mDisplayName = name; }
  void setPhase(qint32 phase) { mPhase = phase; }
  void setBarriers(quint64 barriers) { mBarriers = barriers; }
  void setUserInfo(const QVariantMap& userInfo) { mUserInfo = userInfo; }
  void setPercentComplete(double value) { mPercentComplete = value; }
  void setTimeRemaining(double value) { mTimeRemaining = value; }
  void setCurrentTransferRate(double value) { mCurrentTransferRate = value; }
};
