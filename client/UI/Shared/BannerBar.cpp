#include "client/UI/Shared/BannerBar.h"

void BannerBar::postNotification(const BannerRequest& request) {
  postNotification(std::make_shared<PageNotification>(PageNotification::Fields{.displayText = request.text,
                                                                               .type = request.type,
                                                                               .displayType = request.displayType,
                                                                               .priorityLevel = request.priority,
                                                                               .dismissible = request.dismissible}));
}

HeldBannerBar::HeldBannerBar(BannerBar* bar)
    : mBar(bar), mObject(dynamic_cast<QObject*>(bar)), mWasObject(!mObject.isNull()) {}
