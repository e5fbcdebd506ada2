#pragma once
// The banner bar: a strip between the navigation bar and the pages. It keeps every posted
// banner (one per type in each scope), shows the one that wins by the order of types, filters
// the per-device and per-card banners by the device or card the user is looking at, slides in
// and out, and shows banners of display type 4 as a modal alert window instead.
//
// All state lives on the main thread: calls from other threads are handed to it in order.

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Util/SlideContainer.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QToolButton;

class NotificationViewController final : public SlideContainer, public BannerBar {
  Q_OBJECT
  Q_PROPERTY(bool dismissible READ dismissible NOTIFY dismissibleChanged)

 public:
  // The path of the link that runs the banner's action.
  static constexpr char kCustomUrl[] = "CUSTOM_URL";

  explicit NotificationViewController(QWidget* parent = nullptr);

  QWidget* view() override { return this; }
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
  PageNotificationPtr currentNotification() const override { return mCurrentNotification; }
  void followCurrentNotification(QObject* receiver, std::function<void()> changed) override;
  void setCurrentNotification(PageNotificationPtr banner);

  std::optional<quint32> filterUnitID() const { return mFilterUnitID; }
  std::optional<QString> filteredUniqueID() const { return mFilteredUniqueID; }
  bool dismissible() const { return mDismissible; }
  // The banner the view shows now (it follows the current banner 0.25 seconds later).
  PageNotificationPtr displayedNotification() const { return mDisplayedNotification; }
  // The view's parts, for the layout and tests.
  QLabel* textField() const { return mTextField; }
  QLabel* imageView() const { return mImageView; }
  QWidget* box() const { return mBox; }
  QAbstractButton* bannerButton() const { return mBannerButton; }
  QToolButton* closeButton() const { return mCloseButton; }
  QColor fillColor() const { return mFill; }
  QString imageName() const { return mImageName; }

  // The close control, the banner button and the link in the text.
  void close();
  void bannerClicked();
  // True when the link was handled here (the banner's own link).
  bool textFieldOpenURL(const QString& link);

 signals:
  void dismissibleChanged(bool dismissible);
  void currentNotificationChanged();

 private:
  // Fills the bar with `fill`, its text in the ink that stands out on it.
  void setFill(const QColor& fill);
  using TypeMap = QMap<int, PageNotificationPtr>;
  // Runs `work` now on the main thread, or hands it to the main thread in order.
  bool handOff(std::function<void(NotificationViewController&)> work);
  TypeMap* scopeOf(const PageNotification& banner);
  void updateCurrentNotification();
  void updateView(PageNotificationPtr given);
  void showAlert(PageNotificationPtr banner);

  TypeMap mGlobalNotifications;
  QMap<quint32, TypeMap> mDeviceNotifications;
  QMap<QString, TypeMap> mUpdatableSdCardNotifications;
  TypeMap mSuspendedNotifications;
  bool mGlobalSuspended = false;
  std::optional<quint32> mFilterUnitID;
  std::optional<QString> mFilteredUniqueID;
  PageNotificationPtr mCurrentNotification;
  PageNotificationPtr mDisplayedNotification;
  int mViewHeight = 40;
  bool mDismissible = false;
  QColor mFill;
  QString mImageName;

  QWidget* mBox = nullptr;
  QLabel* mImageView = nullptr;
  QLabel* mTextField = nullptr;
  QAbstractButton* mBannerButton = nullptr;
  QToolButton* mCloseButton = nullptr;
};
