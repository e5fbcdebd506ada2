#pragma once
// The program's own banner bar (the strip of the main window between the navigation bar and the
// pages), made for a test and handed to the pages as the BannerBar they take: every BannerBar
// call goes to the program's bar. What a test reads of the bar beyond a BannerBar (the banner on
// view, its text, the slide) and the controls it presses, it reaches here.
//
// The bar is an object, as the window's is: a page that holds it (HeldBannerBar) sees it go.

#include "client/UI/Shared/BannerBar.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class NotificationViewController;
class QWidget;

namespace ostrel::uitest {

class ProgramBannerBar final : public QObject, public BannerBar {
 public:
  // The bar's view is a child of `parent` when one is given; this object is too, and takes the
  // view with it when it goes.
  explicit ProgramBannerBar(QWidget* parent = nullptr);
  ~ProgramBannerBar() override;
  ProgramBannerBar(const ProgramBannerBar&) = delete;
  ProgramBannerBar& operator=(const ProgramBannerBar&) = delete;

  QWidget* view() override;
  void postNotification(PageNotificationPtr banner) override;
  using BannerBar::postNotification;
  void dismissNotification(PageNotificationPtr banner) override;
  void dismissGlobalNotificationOfType(int type) override;
  void dismissAllGlobalNotifications() override;
  void dismissNotificationOfType(int type, quint32 unitID) override;
  bool hasNotificationOfType(int type, quint32 unitID) const override;
  void dismissAllNotificationsForDevice(quint32 unitID) override;
  void dismissNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) override;
  bool hasNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) const override;
  void dismissAllNotificationsForUpdatableSdCardID(const QString& cardID) override;
  void setFilterUnitID(quint32 unitID) override;
  void clearFilterUnitID() override;
  void setFilterUpdatableSdCardID(const QString& cardID) override;
  void clearFilterUpdatableSdCardID() override;
  void suspendGlobalNotifications() override;
  void awakenSuspendedGlobalNotifications() override;
  void collapse() override;
  PageNotificationPtr currentNotification() const override;
  void followCurrentNotification(QObject* receiver, std::function<void()> changed) override;

  // The banner the view shows now (it follows the current banner a moment later) and the text of
  // its text field.
  PageNotificationPtr displayedNotification() const;
  QString displayedText() const;
  // The bar's slide: its offset (0 once fully in view), and the end of a slide under way.
  int topOffset() const;
  void finishSlide();
  // The close control, as the user presses it.
  void close();
  // The device and the updatable SD card whose banners the bar shows.
  std::optional<quint32> filterUnitID() const;
  std::optional<QString> filteredUniqueID() const;

 private:
  NotificationViewController& bar() const;

  QPointer<NotificationViewController> mBar;
};

}  // namespace ostrel::uitest
