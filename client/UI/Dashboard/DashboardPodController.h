#pragma once
// The base of every dashboard pod, and the pod factory through which the dashboard gets the
// pods that other parts of the program build (the update queue, purchase, marine and SD-card
// pods). A pod that is not registered yet is a placeholder naming it, so every dashboard can be
// walked.
//
//   DashboardPodFactory::registerPod("QueuePodViewController", [](const DashboardPodContext& c) {
//     return new QueuePodViewController(c...);           // a DashboardPodController
//   });
//   DashboardPodFactory::registerPodWidget("QueuePodViewController", kPodTypeUpdate, [](const DashboardPodContext& c) {
//     return new QueuePod(...);                          // any widget, hosted in a pod of that type
//   });

#include "client/UI/Shared/DLCInstallCompletion.h"
#include "client/UI/Shared/HubSdCard.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class BannerBar;
class DashboardViewController;
class NavigationController;
class ServiceClient;
class UpdateCheckHelper;

enum DashboardPodType : qint32 {
  kPodTypeUpdate = 0,
  kPodTypePurchase = 1,
  kPodTypeActionContainer = 2,
  kPodTypeAviation = 4,
  kPodTypeSdCard = 6,
};

class DashboardPodController : public QWidget, public PageStackViewController, public NamedPage {
  Q_OBJECT

 public:
  DashboardPodController(const QString& name, DashboardViewController* dashboard, qint32 type, ActiveItem& activeItem,
                         QWidget* parent = nullptr);
  ~DashboardPodController() override;

  // NamedPage: recorded under the pod's name.
  QString recordedName() const override { return mName; }
  qint32 type() const { return mType; }
  DashboardViewController* dashboard() const;
  ClientDevicePtr device() const { return mDevice; }
  AccountPtr account() const { return mAccount; }
  UpdatableSdCardPtr updatableSdCard() const { return mUpdatableSdCard; }

  virtual void setPodVisibilityWithIsHidden(bool hidden) {
    setProperty("hiddenByDashboard", hidden);
    setVisible(!hidden);
  }
  // The queue pods keep the callback; other pods ignore it.
  virtual void setDLCInstallCompletionBlock(DLCInstallCompletionBlock) {}

 protected:
  ActiveItem& activeItem() const { return mActiveItem; }

 private:
  const QString mName;
  qint32 mType;
  QPointer<DashboardViewController> mDashboard;
  ActiveItem& mActiveItem;
  ClientDevicePtr mDevice;
  AccountPtr mAccount;
  UpdatableSdCardPtr mUpdatableSdCard;
  std::vector<platform::NotificationObserver> mObservers;
};

// What a pod maker gets.
struct DashboardPodContext {
  DashboardViewController* dashboard = nullptr;
  ServiceClient* client = nullptr;
  NavigationController* navigationController = nullptr;
  BannerBar* notificationCenter = nullptr;
  ActiveItem* activeItem = nullptr;
  bool forceShowNotification = false;
  std::optional<UpdateGroup> updateGroup;          // purchase pods
  std::optional<HubSdCard> updatableSdCard;        // SD-card pods
  quint32 marineDeviceRegistrationStatus = 0;      // the marine queue pod
  UpdateCheckHelper* updateCheckHelper = nullptr;  // the dashboard's, shared by its queue and purchase pods
};

// A pod around a widget built elsewhere: the appearance calls go to the widget when it is a
// page of the page stack.
class HostedDashboardPod : public DashboardPodController {
  Q_OBJECT

 public:
  HostedDashboardPod(const QString& name, QWidget* content, const DashboardPodContext& context, qint32 type);
  QWidget* content() const { return mContent; }
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void setDLCInstallCompletionBlock(DLCInstallCompletionBlock block) override;

 private:
  PageStackViewController* page() const;
  QPointer<QWidget> mContent;
};

class DashboardPodFactory {
 public:
  using PodMaker = std::function<DashboardPodController*(const DashboardPodContext&)>;
  using WidgetMaker = std::function<QWidget*(const DashboardPodContext&)>;

  // One maker per name: a second one is refused (MakerRegistry.h).
  static void registerPod(const QString& name, PodMaker maker);
  static void registerPodWidget(const QString& name, qint32 type, WidgetMaker maker);
  static void unregisterPod(const QString& name);
  // Every maker registered now, and putting such a set back (for the tests).
  static QHash<QString, PodMaker> makers();
  static void setMakers(QHash<QString, PodMaker> makers);
  // The pod of that name: the registered one, else a placeholder pod of the type given.
  static DashboardPodController* createPod(const QString& name, qint32 type, const DashboardPodContext& context);
};
