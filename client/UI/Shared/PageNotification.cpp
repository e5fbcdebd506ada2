#include "client/UI/Shared/PageNotification.h"

#include "client/UI/Util/WebLinks.h"
#include "core/notifications/DodozeNotification.h"

#include <QUrl>

PageNotificationPtr PageNotification::notificationWithDisplayText(const QString& text, int type, int displayType,
                                                                  quint32 priorityLevel) {
  return std::make_shared<PageNotification>(
      Fields{.displayText = text, .type = type, .displayType = displayType, .priorityLevel = priorityLevel});
}

PageNotificationPtr PageNotification::notificationWithDisplayText(const QString& text, int type, int displayType,
                                                                  const QString& actionTitle, Action action,
                                                                  bool dismissible) {
  return std::make_shared<PageNotification>(Fields{.displayText = text,
                                                   .type = type,
                                                   .displayType = displayType,
                                                   .actionTitle = actionTitle,
                                                   .dismissible = dismissible,
                                                   .action = std::move(action)});
}

PageNotificationPtr PageNotification::notificationWithDisplayTextClosingOnClick(const QString& text, int type,
                                                                                int displayType,
                                                                                const QString& actionTitle,
                                                                                bool closeOnClick, Action action) {
  return std::make_shared<PageNotification>(Fields{.displayText = text,
                                                   .type = type,
                                                   .displayType = displayType,
                                                   .actionTitle = actionTitle,
                                                   .dismissible = false,
                                                   .closeOnClick = closeOnClick,
                                                   .action = std::move(action)});
}

PageNotificationPtr PageNotification::notificationForDevice(quint32 unitID, const QString& text, int type,
                                                            int displayType, const QString& actionTitle,
                                                            Action action) {
  return std::make_shared<PageNotification>(Fields{.displayText = text,
                                                   .type = type,
                                                   .displayType = displayType,
                                                   .unitID = unitID,
                                                   .actionTitle = actionTitle,
                                                   .action = std::move(action)});
}

PageNotificationPtr PageNotification::notificationForUpdatableSdCard(const QString& cardID, const QString& text,
                                                                     int type, int displayType) {
  return std::make_shared<PageNotification>(
      Fields{.displayText = text, .type = type, .displayType = displayType, .sdUniqueID = cardID});
}

PageNotificationPtr PageNotification::notificationWithDodozeNotification(const DodozeNotification& notification) {
  int displayType = kBannerDisplayInformation;
  if (notification.level == DodozeNotification::kLevelCritical) displayType = kBannerDisplayAlert;
  else if (notification.level == DodozeNotification::kLevelImportant) displayType = kBannerDisplayWarning;
  Fields fields{.displayText = notification.message,
                .title = notification.title,
                .type = 1,
                .displayType = displayType,
                .unitID = notification.unitId,
                .sdUniqueID = notification.sdUniqueId};
  if (notification.link) {
    fields.actionTitle = notification.link->name();
    const QString address = notification.link->url();
    fields.action = [address] { openWebAddress(address); };
  }
  return std::make_shared<PageNotification>(std::move(fields));
}

QString PageNotification::shownText() const {
  if (mFields.title.isEmpty()) return mFields.displayText;
  return QStringLiteral("%1: %2").arg(mFields.title, mFields.displayText);
}

bool openWebAddress(const QString& address) {
  // One way out to the browser for every link of the program.
  return web_links::openWebLink(QUrl(address, QUrl::StrictMode));
}
