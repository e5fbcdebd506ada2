#include "client/UI/Shared/NavigationController.h"

#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/Util/DialogRunner.h"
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
  QList<const char*> names;
  for (const QMetaObject* kind : kinds) names << kind->className();
  return priorityPopToKindsNamed(names, animated);
}

QList<QWidget*> NavigationController::popToKindOfViewController(const char* kindName, bool animated) {
  return priorityPopToKindsNamed({kindName}, animated);
}

QList<QWidget*> NavigationController::priorityPopToKindsNamed(const QList<const char*>& kindNames, bool animated) {
  for (const char* kind : kindNames) {
    for (QWidget* page : viewControllers()) {
      if (isPageOfKind(page, kind)) {
        DLOG_INFO("NavigationController - pop to kind {}", kind);
        return popToViewController(page, animated);
      }
    }
  }
  return {};
}

QList<QWidget*> NavigationController::popToHome(bool animated) {
  return popToKindOfViewController(kDashboardPageKind, animated);
}

void NavigationController::beginSheet(QDialog* sheet, std::function<void(int)> didEnd) {
  DialogRunner::shared().beginSheet(sheet, view(), std::move(didEnd));
}

void NavigationController::keepOnTop(QWidget* page) { mKeptOnTop = page; }

QWidget* NavigationController::pageKeptOnTop() const {
  return mKeptOnTop && viewControllers().contains(mKeptOnTop.data()) ? mKeptOnTop.data() : nullptr;
}

bool NavigationController::holdsBack(QWidget* page, bool reset) {
  if (!page || !pageKeptOnTop() || page == mKeptOnTop) return false;
  DLOG_INFO("NavigationController - {} waits under {}", pageName(page), pageName(mKeptOnTop));
  if (reset) {
    for (const Waiting& waiting : std::as_const(mWaiting))
      if (waiting.page && !waiting.page->parent()) waiting.page->deleteLater();
    mWaiting.clear();
  }
  mWaiting.append({page, reset});
  return true;
}

void NavigationController::pushViewController(QWidget* page, bool animated) {
  if (holdsBack(page, false)) return;
  PageStackController::pushViewController(page, animated);
}

void NavigationController::resetToRootAndPushViewController(QWidget* page, bool animated) {
  if (holdsBack(page, true)) return;
  PageStackController::resetToRootAndPushViewController(page, animated);
}

void NavigationController::dismissPageKeptOnTop(bool animated) {
  QWidget* kept = pageKeptOnTop();
  mKeptOnTop = nullptr;
  const QList<Waiting> waiting = std::exchange(mWaiting, {});
  QList<QPointer<QWidget>> pages;
  for (const Waiting& w : waiting) pages << w.page;
  if (kept)
    popToViewController(viewControllers().at(std::max<qsizetype>(0, viewControllers().indexOf(kept) - 1)),
                        waiting.isEmpty() && animated);
  for (qsizetype i = 0; i < waiting.size(); ++i) {
    if (!pages.at(i)) continue;
    const bool last = i == waiting.size() - 1;
    if (waiting.at(i).reset) PageStackController::resetToRootAndPushViewController(pages.at(i), last && animated);
    else PageStackController::pushViewController(pages.at(i), last && animated);
  }
}
