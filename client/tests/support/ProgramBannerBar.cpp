#include "client/tests/support/ProgramBannerBar.h"

#include "client/UI/Notifications/NotificationViewController.h"

#include <QLabel>

namespace ostrel::uitest {

ProgramBannerBar::ProgramBannerBar(QWidget* parent) : QObject(parent), mBar(new NotificationViewController(parent)) {}

ProgramBannerBar::~ProgramBannerBar() { delete mBar; }

NotificationViewController& ProgramBannerBar::bar() const {
  Q_ASSERT(mBar);
  return *mBar;
}

QWidget* ProgramBannerBar::view() { return mBar; }
void ProgramBannerBar::postNotification(PageNotificationPtr banner) { bar().postNotification(std::move(banner)); }
void ProgramBannerBar::dismissNotification(PageNotificationPtr banner) { bar().dismissNotification(std::move(banner)); }
void ProgramBannerBar::dismissGlobalNotificationOfType(int type) { bar().dismissGlobalNotificationOfType(type); }
void ProgramBannerBar::dismissAllGlobalNotifications() { bar().dismissAllGlobalNotifications(); }
void ProgramBannerBar::dismissNotificationOfType(int type, quint32 unitID) {
  bar().dismissNotificationOfType(type, unitID);
}
bool ProgramBannerBar::hasNotificationOfType(int type, quint32 unitID) const {
  return bar().hasNotificationOfType(type, unitID);
}
void ProgramBannerBar::dismissAllNotificationsForDevice(quint32 unitID) {
  bar().dismissAllNotificationsForDevice(unitID);
}
void ProgramBannerBar::dismissNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) {
  bar().dismissNotificationOfTypeForUpdatableSdCard(type, cardID);
}
bool ProgramBannerBar::hasNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) const {
  return bar().hasNotificationOfTypeForUpdatableSdCard(type, cardID);
}
void ProgramBannerBar::dismissAllNotificationsForUpdatableSdCardID(const QString& cardID) {
  bar().dismissAllNotificationsForUpdatableSdCardID(cardID);
}
void ProgramBannerBar::setFilterUnitID(quint32 unitID) { bar().setFilterUnitID(unitID); }
void ProgramBannerBar::clearFilterUnitID() { bar().clearFilterUnitID(); }
void ProgramBannerBar::setFilterUpdatableSdCardID(const QString& cardID) { bar().setFilterUpdatableSdCardID(cardID); }
void ProgramBannerBar::clearFilterUpdatableSdCardID() { bar().clearFilterUpdatableSdCardID(); }
void ProgramBannerBar::suspendGlobalNotifications() { bar().suspendGlobalNotifications(); }
void ProgramBannerBar::awakenSuspendedGlobalNotifications() { bar().awakenSuspendedGlobalNotifications(); }
void ProgramBannerBar::collapse() { bar().collapse(); }
PageNotificationPtr ProgramBannerBar::currentNotification() const { return bar().currentNotification(); }
void ProgramBannerBar::followCurrentNotification(QObject* receiver, std::function<void()> changed) {
  bar().followCurrentNotification(receiver, std::move(changed));
}

PageNotificationPtr ProgramBannerBar::displayedNotification() const { return bar().displayedNotification(); }
QString ProgramBannerBar::displayedText() const { return bar().textField()->text(); }
int ProgramBannerBar::topOffset() const { return bar().topOffset(); }
void ProgramBannerBar::finishSlide() { bar().finishSlide(); }
void ProgramBannerBar::close() { bar().close(); }
std::optional<quint32> ProgramBannerBar::filterUnitID() const { return bar().filterUnitID(); }
std::optional<QString> ProgramBannerBar::filteredUniqueID() const { return bar().filteredUniqueID(); }

}  // namespace ostrel::uitest
