#pragma once
// The pages that follow a search that found nothing (or the search's Help link):
//   - NoDevicesFoundViewController: "what kind of device do you have?" as a grid of device
//     families (two levels: a family with models shows them, Back returns), each leading to the
//     family's help page (through the ANT-stick prompt for families paired over ANT while no stick
//     is ready), and, after a search that timed out, a banner about the ANT stick that follows
//     the stick being plugged in or out. Before the automotive family's help, programs that hold
//     one of the maker's USB devices open are offered to be ended.
//   - NoMarineDeviceFoundViewController: the marine-only search found neither a marine device nor
//     a chart card: how to prepare a chart SD card, search again or give up.

#include "client/UI/AddDevice/Help/AddDeviceHelpItem.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/ProcessTable.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCDeviceCallbacks.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class BannerBar;
class FlowLayout;
class IPCClientListener;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;
class WebInstallAgent;

// The processes that hold one of the maker's USB devices open, and ending them: the one way a
// program that keeps a device from this system is ended, only after the user's OK, by process id.
class DeviceNodeHolders {
 public:
  // `sysRoot` and `processes` stand for /sys and /proc (tests lay out their own).
  explicit DeviceNodeHolders(QString sysRoot = QStringLiteral("/sys"), ProcessTable processes = ProcessTable(),
                             QString devRoot = QStringLiteral("/dev"));

  // The device nodes of the attached USB devices of that vendor ("/dev/bus/usb/001/007").
  QStringList deviceNodes(quint16 vendorId) const;
  // The processes holding one of those nodes, leaving out this program and the system's service.
  QList<RunningProgram> holders(quint16 vendorId) const;

  void setTerminator(std::function<bool(qint64)> terminator) { mTerminator = std::move(terminator); }
  // Asks the user (an alert: OK ends the programs, Cancel leaves them); `answered` runs after the
  // answer (at once when there are none), while `asker` lives.
  void askAndEnd(const QList<RunningProgram>& holders, QWidget* asker, std::function<void()> answered) const;

 private:
  QString mSysRoot;
  ProcessTable mProcesses;
  QString mDevRoot;
  std::function<bool(qint64)> mTerminator = &ProcessTable::terminate;
};

class NoDevicesFoundViewController : public QWidget,
                                     public PageStackViewController,
                                     public ipc::DeviceCallbacks,
                                     public HidesNavBar {
  Q_OBJECT

 public:
  static constexpr int kAntBannerType = 3;

  NoDevicesFoundViewController(NavigationController& navController, ServiceClient& client,
                               BannerBar& notificationCenter, bool displayBanner, WebInstallAgent* webInstallAgent,
                               QWidget* parent = nullptr);
  ~NoDevicesFoundViewController() override;

  bool hideNavBar() const override { return true; }
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void helpItemPressed(const AddDeviceHelpItemPtr& item);
  void backClicked();
  void cancelPressed();
  bool shouldDisplayAntPrompt() const;
  void updateAntBanner();
  void antStickConnectionChanged(bool connected) override;

  // The check before the automotive family's help (tests put in their own).
  void setDeviceNodeHolders(DeviceNodeHolders holders) { mHolders = std::move(holders); }

  const QList<AddDeviceHelpItemPtr>& rootItems() const { return mRootItems; }
  const QList<AddDeviceHelpItemPtr>& helpItems() const { return mHelpItems; }
  const AddDeviceHelpItemPtr& selectedHelpItem() const { return mSelectedHelpItem; }
  const PageNotificationPtr& banner() const { return mBanner; }
  QPushButton* cancelButton() const { return mCancel; }
  QPushButton* backButton() const { return mBack; }
  QList<AddDeviceHelpItemView*> itemViews() const;

 private:
  void showItems(const QList<AddDeviceHelpItemPtr>& items);
  // Offers to end the programs that hold a device; `then` once the user has answered.
  void offerToEndDeviceHolders(std::function<void()> then);

  NavigationController& mNavController;
  ServiceClient& mClient;
  BannerBar& mNotificationCenter;
  bool mDisplayBanner;
  WebInstallAgent* mWebInstallAgent;
  QList<AddDeviceHelpItemPtr> mRootItems;
  QList<AddDeviceHelpItemPtr> mHelpItems;
  AddDeviceHelpItemPtr mSelectedHelpItem;
  PageNotificationPtr mBanner;
  ListenerRegistration mListening;
  DeviceNodeHolders mHolders;
  QLabel* mHeader = nullptr;
  QWidget* mGrid = nullptr;
  FlowLayout* mGridLayout = nullptr;
  QPushButton* mCancel = nullptr;
  QPushButton* mBack = nullptr;
};

class NoMarineDeviceFoundViewController : public QWidget, public PageStackViewController, public ShowsBackButton {
  Q_OBJECT

 public:
  static constexpr int kBannerType = 3;

  NoMarineDeviceFoundViewController(NavigationController& navController, BannerBar& notificationVC,
                                    QWidget* parent = nullptr);

  bool showBackButton() const override { return true; }
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void sdCardButtonPressed();
  void cancelButtonPressed();
  void searchAgainButtonPressed();
  const PageNotificationPtr& notification() const { return mNotification; }

 private:
  NavigationController& mNavController;
  BannerBar& mNotificationVC;
  PageNotificationPtr mNotification;
};
