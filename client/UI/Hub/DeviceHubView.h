#pragma once
// The view of one hub item in the hub's grid: its picture, name, subtitle, status badge, update
// count and connection dot, each following the item. A click chooses the item; a right-click
// (or a click with Control) opens the item's menu: rename, eject and remove for a device; sign
// in or out, vessel name and remove for an account; none for SD cards and the add item.

#include <QFrame>
#include <QPointer>

class DeviceHubItem;
class DeviceHubViewController;
class QAction;
class QLabel;
class QMenu;

class DeviceHubView : public QFrame {
  Q_OBJECT

 public:
  DeviceHubView(DeviceHubItem* item, DeviceHubViewController* hub, QWidget* parent = nullptr);
  ~DeviceHubView() override;

  DeviceHubItem* item() const { return mItem; }
  // Null for kinds without a menu.
  QMenu* contextMenu() const { return mContextMenu; }
  QAction* ejectMenuItem() const { return mEjectMenuItem; }
  QAction* ssoMenuItem() const { return mSsoMenuItem; }
  QAction* editVesselNameMenuItem() const { return mEditVesselNameMenuItem; }
  QAction* deleteMenuItem() const { return mDeleteMenuItem; }
  QLabel* part(const char* objectName) const;

  // A click on the item: the menu with Control held, else the item is chosen.
  void hubItemPressed(bool controlHeld);
  bool isHovered() const { return mHovered; }
  // Shows the item's current values.
  void refresh();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshMenu();
  void popUpMenu(const QPoint& globalPosition);
  void setHovered(bool hovered);

  QPointer<DeviceHubItem> mItem;
  QPointer<DeviceHubViewController> mHub;
  bool mHovered = false;
  QLabel* mImage = nullptr;
  QLabel* mName = nullptr;
  QLabel* mSubtitle = nullptr;
  QLabel* mBadge = nullptr;
  QLabel* mCount = nullptr;
  QLabel* mConnection = nullptr;
  QMenu* mContextMenu = nullptr;
  QAction* mSsoMenuItem = nullptr;
  QAction* mEditVesselNameMenuItem = nullptr;
  QAction* mEjectMenuItem = nullptr;
  QAction* mDeleteMenuItem = nullptr;
};
