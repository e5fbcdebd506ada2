#pragma once
// The banner area of the main window as pages see it: their notification centre. The bar keeps
// one banner per type in each scope (global, per device, per updatable SD card) and shows the
// one that wins by the order of types (client/UI/Notifications/NotificationViewController.h).
// Every operation may be called from any thread; the bar does its work on the main thread, in
// the order of the calls.

#include "client/UI/Shared/PageNotification.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

inline constexpr int kBannerTypeGlobal = 2;

// A plain global banner, for callers that need no action.
struct BannerRequest {
  QString text;
  int type = kBannerTypeGlobal;
  int displayType = kBannerDisplayInformation;
  quint32 priority = 0;
  bool dismissible = false;
};

class BannerBar {
 public:
  virtual ~BannerBar() = default;
  virtual QWidget* view() = 0;

  // Stores the banner in its scope in place of the one of its type; dropped instead when it is a
  // global banner of lower priority than that one, or tells nothing new and that one does not.
  virtual void postNotification(PageNotificationPtr banner) = 0;
  void postNotification(const BannerRequest& request);
  // Removes that very banner, when it is still the stored banner of its type.
  virtual void dismissNotification(PageNotificationPtr banner) = 0;
  virtual void dismissGlobalNotificationOfType(int type) = 0;
  virtual void dismissAllGlobalNotifications() = 0;

  virtual void dismissNotificationOfType(int type, quint32 unitID) = 0;
  virtual bool hasNotificationOfType(int type, quint32 unitID) const = 0;
  virtual void dismissAllNotificationsForDevice(quint32 unitID) = 0;
  virtual void dismissNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) = 0;
  virtual bool hasNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) const = 0;
  virtual void dismissAllNotificationsForUpdatableSdCardID(const QString& cardID) = 0;

  virtual void setFilterUnitID(quint32 unitID) = 0;
  virtual void clearFilterUnitID() = 0;
  virtual void setFilterUpdatableSdCardID(const QString& cardID) = 0;
  virtual void clearFilterUpdatableSdCardID() = 0;

  virtual void suspendGlobalNotifications() = 0;
  virtual void awakenSuspendedGlobalNotifications() = 0;
  // Hides the bar at once, without animation.
  virtual void collapse() = 0;
  // The banner chosen to show (the view follows a moment later).
  virtual PageNotificationPtr currentNotification() const = 0;
  // `changed` runs on the main thread after each change of the banner chosen to show, for as long
  // as `receiver` lives.
  virtual void followCurrentNotification(QObject* receiver, std::function<void()> changed) = 0;
};

// A bar a page keeps beyond a moment: it reads as null once the window's bar is gone, which a
// page that takes its banners back as it goes may outlive (a window's views are deleted in the
// order they were made). A bar that is no object (a test's) is taken to live as long as the page.
class HeldBannerBar {
 public:
  HeldBannerBar() = default;
  HeldBannerBar(BannerBar* bar);  // NOLINT(google-explicit-constructor): held where a bar is given
  BannerBar* get() const { return mBar && (!mObject.isNull() || !mWasObject) ? mBar : nullptr; }
  operator BannerBar*() const { return get(); }  // NOLINT(google-explicit-constructor)
  BannerBar* operator->() const { return get(); }

 private:
  BannerBar* mBar = nullptr;
  QPointer<QObject> mObject;
  bool mWasObject = false;
};

// A window maker of the page factory gets the opening page's bar as an argument.
Q_DECLARE_METATYPE(BannerBar*)
