#pragma once
// The device hub, as the dashboards it opens see it: the hub implements it, a dashboard asks it.

#include <QString>
#include <QtGlobal>

class DashboardViewControllerDelegate {
 public:
  virtual ~DashboardViewControllerDelegate() = default;
  virtual void dismissBadgeIconTypeForDevice(quint32 unitId) = 0;
  virtual bool shouldForceShowNotificationForDevice(quint32 unitId) = 0;
  virtual bool shouldForceShowNotificationForDodozeSdDevice(const QString& cardId) = 0;
};
