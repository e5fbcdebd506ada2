#include "client/UI/Shared/NavigationController.h"

#include "client/UI/Util/DialogRunner.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "platform/Log.h"

#include <QWidget>

NavigationController::NavigationController(const QRect& frame)
    : NavigationController(frame, UsageTelemetry::shared()) {}

NavigationController::NavigationController(const QRect& frame, UsageTelemetry& telemetry)
    : PageStackController(frame, nullptr, telemetry) {
  DLOG_INFO("NavigationController - init");
}

void NavigationController::setRootViewController(QWidget* page, bool animated) {
  DLOG_INFO("NavigationController - set root {}", pageName(page));
  setViewControllers({page}, animated);
}

QList<QWidget*> NavigationController::popToKindOfViewController(const QMetaObject& kind, bool animated) {
  return priorityPopToKindOfViewController({&kind}, animated);
}

QList<QWidget*> NavigationController::priorityPopToKindOfViewController(const QList<const QMetaObject*>& kinds,
                                                                        bool animated) {
  for (const QMetaObject* kind : kinds) {
    for (QWidget* page : viewControllers()) {
      if (page->metaObject()->inherits(kind)) {
        DLOG_INFO("NavigationController - pop to kind {}", kind->className());
        return popToViewController(page, animated);
      }
    }
  }
  return {};
}

void NavigationController::beginSheet(QDialog* sheet, std::function<void(int)> didEnd) {
  DialogRunner::shared().beginSheet(sheet, view(), std::move(didEnd));
}
