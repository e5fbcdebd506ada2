#pragma once
// The wizard page that asks for a memory card: it polls the service for the device's storage
// (one query a second, 21 at first, 6 after Try Again) until the device reports a card, checks
// the card against the device's card slot and the space the content needs, and, when the user
// continues with a fitting card, tells the waiting map operation to install to the card.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/device/DeviceRecords.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class IPCClientListener;
class QLabel;
class QPushButton;
class ServiceClient;

class AddSDCardViewController : public QWidget, public InstallInputPage, public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  enum class View { Searching, Error, Locked, Found };
  static constexpr int kFirstMaxTries = 20;
  static constexpr int kRetryMaxTries = 5;

  // `prerequisite`: the one that asks for a card (its free space is what the content needs).
  AddSDCardViewController(ServiceClient& client, const PageContext& context, ActiveItem& activeItem,
                          InstallPageInputs inputs, Prerequisite prerequisite, QWidget* parent = nullptr);
  ~AddSDCardViewController() override;

  View view() const { return mView; }
  bool hasToCancel() const { return mHasToCancel; }
  int tries() const { return mTries; }
  const Prerequisite& prerequisite() const { return mPrerequisite; }
  // Whether a card of these sizes fits the slot and the content (bounds included).
  static bool cardFits(const DeviceStorageInfo& info, quint64 slotMin, quint64 slotMax, quint64 needed);

  void back();
  void cancel();
  void continueUpdate();
  void tryAgain();
  // The service's answer, handled once the callback has returned.
  void getDeviceStorageInfoForDeviceComplete(quint32 unitID, const DeviceStorageInfo& info) override;
  void storageInfoArrived(quint32 unitID, const DeviceStorageInfo& info);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void lookForSD();
  void show(View view);
  void dismissBanner();
  quint32 unit() const;

  Prerequisite mPrerequisite;
  ListenerRegistration mListening;
  QTimer mSearchTimer;
  View mView = View::Searching;
  bool mHasToCancel = false;
  bool mDone = false;
  int mTries = 0;
  int mMaxTries = kFirstMaxTries;
  quint64 mSlotMin = 0;
  quint64 mSlotMax = 0;
  QString mCardWord;

  QWidget* mSearchingView = nullptr;
  QWidget* mErrorView = nullptr;
  QWidget* mLockedView = nullptr;
  QWidget* mFoundView = nullptr;
  QLabel* mErrorHeader = nullptr;
  QLabel* mErrorMessage = nullptr;
};
