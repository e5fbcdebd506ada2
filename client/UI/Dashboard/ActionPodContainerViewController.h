#pragma once
// The last row of every dashboard: a two-column grid of action pods chosen from the dashboard's
// device (its capabilities and market segment) and its shop account. The pods are made anew each
// time the container will appear, and when a device has just been linked to the fitness service.
// The container forwards all four appearance calls to its pods (so the marine charts pod stops
// listening when the dashboard goes).

#include "client/UI/Dashboard/DashboardPodController.h"

#include <QList>

class ActionPodViewController;
class OAuthUtil;
class QGridLayout;

class ActionPodContainerViewController : public DashboardPodController {
  Q_OBJECT

 public:
  ActionPodContainerViewController(DashboardViewController* dashboard, ServiceClient& client,
                                   NavigationController& navigationController, BannerBar& notificationCenter,
                                   ActiveItem& activeItem, OAuthUtil* oauthUtil = nullptr);
  ~ActionPodContainerViewController() override;

  void setupPods();
  const QList<ActionPodViewController*>& pods() const { return mPods; }
  // The pods' class names in order.
  QStringList podNames() const;
  int rowCount() const { return int((mPods.size() + 1) / 2); }
  // The pod shown at a row and column (0 left, 1 right); null for an empty cell.
  ActionPodViewController* podAt(int row, int column) const;
  int customRowHeight() const { return mCustomRowHeight; }

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  ActionPodViewController* makePod(const char* className, const QString& titleKey, const QString& subtitle,
                                   const char* imageName, std::function<void()> action);
  // The page behind the door, pushed onto the navigation.
  template <typename Door>
  void pushPage(const typename Door::Args& arguments = {});
  void storeClicked(quint32 unitId);
  void appsClicked(quint32 unitId);
  // The device's apps page (with the fitness service's sign-in first where it has none).
  void openApps(quint32 unitId);
  void marineAddClicked();
  void pushMarineSearch();
  void stopObservingKinexa();

  ServiceClient& mClient;
  NavigationController& mNavigationController;
  BannerBar& mNotificationCenter;
  OAuthUtil& mOAuthUtil;
  QList<ActionPodViewController*> mPods;
  QGridLayout* mGrid = nullptr;
  int mCustomRowHeight = 0;
  platform::NotificationObserver mKinexaObserver;
};
