#pragma once
// The device hub, as the dashboards it opens see it: the hub implements it, a dashboard asks it.

#include <QString>
#include <QtGlobal>

class ActiveItem;
class ServiceClient;

class DashboardViewControllerDelegate {
 public:
  virtual ~DashboardViewControllerDelegate() = default;
  virtual void dismissBadgeIconTypeForDevice(quint32 unitId) = 0;
  virtual bool shouldForceShowNotificationForDevice(quint32 unitId) = 0;
  virtual bool shouldForceShowNotificationForDodozeSdDevice(const QString& cardId) = 0;
};

// The hub at the root of the main window's stack, as the dashboard's door finds it: its own
// client and item, which the dashboards it opens share, and the marine registration it last read.
class DashboardHub {
 public:
  virtual ~DashboardHub() = default;
  virtual ServiceClient& client() const = 0;
  virtual ActiveItem& activeItem() const = 0;
  virtual quint32 marineDeviceRegistrationStatus() const = 0;
};
