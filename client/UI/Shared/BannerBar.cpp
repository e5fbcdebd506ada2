#include "client/UI/Shared/BannerBar.h"

void BannerBar::postNotification(const BannerRequest& request) {
  postNotification(std::make_shared<PageNotification>(PageNotification::Fields{.displayText = request.text,
                                                                               .type = request.type,
                                                                               .displayType = request.displayType,
                                                                               .priorityLevel = request.priority,
                                                                               .dismissible = request.dismissible}));
}
