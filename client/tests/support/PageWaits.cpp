#include "client/tests/support/PageWaits.h"

#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/Util/UIConstants.h"
#include "tests/support/TestEnv.h"

#include <QAbstractAnimation>
#include <QImage>
#include <QWidget>
#include <chrono>

namespace ostrel::uitest {

bool timersDueWithin(double seconds) {
  return ostrel::test::timersDueWithin(std::chrono::milliseconds(UIConstants::scaledMilliseconds(seconds)));
}

bool animationsEnded(QObject* root) {
  if (!root) return true;
  ostrel::test::runQueuedWork();  // an animation may start on the next turn
  const bool ended = ostrel::test::waitUntil([root] {
    for (const QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
      // One without an end (the style's busy bar, once painted) never stops: it is not waited on.
      if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0) return false;
    return true;
  });
  ostrel::test::runQueuedWork();
  return ended;
}

bool webPagesDrawn(QWidget* window) {
  if (!window) return true;
  const auto drawn = [](QWidget* view) {
    const QImage picture = view->grab().toImage();
    if (picture.isNull()) return false;
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 3)
      for (int x = 0; x < picture.width(); x += 3)
        if (picture.pixel(x, y) != first) return true;
    return false;
  };
  return ostrel::test::waitUntil([&] {
    for (QWidget* view : window->findChildren<QWidget*>())
      if (view->inherits("QWebEngineView") && view->isVisible() && !drawn(view)) return false;
    return true;
  });
}

bool picturesLoaded(QObject* page) {
  if (!page) return true;
  const bool idle = ostrel::test::waitUntil([page] {
    for (const CoveragePreviewLoader* loader : page->findChildren<CoveragePreviewLoader*>())
      if (loader->pending() > 0) return false;
    return true;
  });
  ostrel::test::runQueuedWork();
  return idle;
}

}  // namespace ostrel::uitest
