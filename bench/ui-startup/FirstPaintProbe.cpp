// Watches a program's main window from inside, for the launch benchmark, which preloads this
// library (LD_PRELOAD) into both programs it compares, so that both are timed the same way.
// When the application object is made it installs an event filter on it; from then on it
// prints to standard output, with the monotonic clock's time in nanoseconds:
//   "probe painted NS TILES"  once, when the main window's first frame has been drawn;
//   "probe filled NS TILES"   once, when the first frame with at least OSTREL_PROBE_EXPECT
//                             tiles has been drawn (never when the window never holds them).
// The main window is the shown top-level window whose object name is OSTREL_PROBE_WINDOW; its
// tiles are the widgets in it, not hidden, with one of the object names OSTREL_PROBE_TILES
// (comma-separated). A frame counts as drawn when the event that painted it has been handled
// (the next turn of the event loop), so the drawing itself is inside the time.

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

qint64 monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class FirstPaintProbe final : public QObject {
 public:
  FirstPaintProbe()
      : mWindowName(qEnvironmentVariable("OSTREL_PROBE_WINDOW")),
        mExpected(qEnvironmentVariableIntValue("OSTREL_PROBE_EXPECT")) {
    const QStringList names = qEnvironmentVariable("OSTREL_PROBE_TILES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    mTileNames = QSet<QString>(names.begin(), names.end());
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || mFilled || mPending || !watched->isWidgetType()) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (!window->isVisible() || window->objectName() != mWindowName) return false;
    mPending = true;
    QMetaObject::invokeMethod(
        this, [this, window = QPointer<QWidget>(window)] { frameDrawn(window); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void frameDrawn(const QPointer<QWidget>& window) {
    const qint64 now = monotonicNs();
    mPending = false;
    if (!window) return;
    int tiles = 0;
    for (const QWidget* child : window->findChildren<QWidget*>())
      if (mTileNames.contains(child->objectName()) && child->isVisibleTo(window)) ++tiles;
    if (!mPainted) {
      mPainted = true;
      say("painted", now, tiles);
    }
    if (tiles >= mExpected) {
      mFilled = true;
      say("filled", now, tiles);
    }
  }

  static void say(const char* what, qint64 ns, int tiles) {
    std::printf("probe %s %lld %d\n", what, static_cast<long long>(ns), tiles);
    std::fflush(stdout);
  }

  const QString mWindowName;
  const int mExpected;
  QSet<QString> mTileNames;
  bool mPending = false;
  bool mPainted = false;
  bool mFilled = false;
};

void installProbe() {
  auto* probe = new FirstPaintProbe;
  probe->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
