#pragma once
// The set-up of the user interface's tests (offscreen, see the test main):
//   - UiTestEnvironment: the program's bundle identity and defaults domain, its strings table,
//     the time scale of the minimum-display timers, a recording telemetry backend;
//   - a strings table of the test's own, whose missing keys echo the key;
//   - snapshots: key windows rendered offscreen with grab() into PNG files for a reviewer
//     (<build>/ui-snapshots), never compared pixel by pixel.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/tests/support/PageWaits.h"
#include "core/operation/DeviceOpProgress.h"

#include <QHash>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QObject;
class QWidget;

namespace ostrel::uitest {

class RecordingTelemetry final : public UsageTelemetry {
 public:
  void trackPageView(const QString& page, const QVariantMap&) override { pageViews << page; }
  void trackEvent(int event, const QVariantMap& properties) override { events << qMakePair(event, properties); }
  void trackException(const QString& name, const QString& reason) override {
    exceptions << name + QStringLiteral(": ") + reason;
  }
  QStringList pageViews;
  QList<QPair<int, QVariantMap>> events;
  QStringList exceptions;
};

// Each case meets the registries of makers (the page factory's, the dashboard's and the utilities
// tab's pods) as the case before it found them: what a case registers goes when it ends. A name
// has one maker there, so a case's stand-in for a page or window goes in through these, which take
// the maker the case may have registered under the name (the real page of its feature) away first.
void standInPage(const QString& name, PageFactory::PageMaker maker);
void standInWindow(const QString& name, PageFactory::WindowMaker maker);
// A stand-in for the window `name` that adds the arguments it is opened with to `opened` and is an
// empty dialog named as the window (a test that only checks what the window was opened with).
void standInRecordingWindow(const QString& name, QList<QVariantMap>& opened);
// No makers in those registries: the case registers what it needs, as the program does.
void clearMakers();
// Registers the pages of one part of the program as the program does, by the name of the part's
// registration function (AllPages.h: "registerDashboardPages"): a test of another part that shows
// one of them under its own page opens it through its door, as that page would. False when the
// program has no such function.
bool registerPagesOf(const char* registration);

class UiTestEnvironment {
 public:
  // `timeScale` shrinks every waiting time of the user interface (1.0: as in the program).
  explicit UiTestEnvironment(double timeScale = 1.0);
  ~UiTestEnvironment();
  RecordingTelemetry& telemetry() { return mTelemetry; }

  // Replaces the strings table with these entries (other keys echo themselves).
  void useStrings(const QHash<QString, QString>& entries);
  // The program's shipped English table (the build's shared data folder).
  void useShippedStrings();
  // The program runs as if installed in a folder of its own, not from the build folder (only
  // an installed program makes the service a login item); its texts stay the shipped ones.
  void runAsInstalled();

 private:
  RecordingTelemetry mTelemetry;
  std::unique_ptr<QTemporaryDir> mStrings;
  std::unique_ptr<QTemporaryDir> mInstalled;
};

// The interface's clock (UIConstants::now) held by the test while it lives: it stands where the
// test puts it, however long the machine takes, and counts how often it is read (a page waiting
// for a minimum time asks it each time its timer fires). The platform's clock comes back when
// it goes.
class TestClock {
 public:
  TestClock();
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  // Moves the clock on by seconds of the program's time (as scaled by the time scale).
  void advance(double seconds);
  int reads() const { return mReads; }
  // Waits, running the event loop, until the clock was read `count` more times than now; false
  // when that did not happen within the waiting limit of waitUntil.
  bool waitForReads(int count);

 private:
  std::atomic<double> mNow{1000.0};
  std::atomic<int> mReads{0};
};

// Runs `work` as soon as the event loop runs, inside the loop that is running then (a window's
// own modal loop when called just before the window runs it): a test's steps while a modal
// window is up. They wait on events (ostrel::test::waitUntil) or move a TestClock, never on a
// time of the wall clock. What is queued behind it (a window's own first step, queued as the
// window runs) comes only after it has returned: a second onceRunning from inside waits behind
// that. Nothing runs once `context` is gone.
void onceRunning(QObject& context, std::function<void()> work);

// Waits, running the event loop, until `window` has closed by itself; false when that did not
// happen within the waiting limit of waitUntil, and the window is then closed (rejected) so
// that its modal loop ends and the test goes on to report the failure.
bool closesByItself(QDialog& window);

// <build>/ui-snapshots
QString snapshotFolder();
// Renders the widget (shown offscreen first when hidden) to <folder>/<name>.png; the file path,
// or empty when it could not be written. While a test's own strings table stands in (its texts
// are keys) nothing is drawn and the test fails.
QString saveSnapshot(QWidget* widget, const QString& name);

// The tallest empty stretch below `root` painted in a background of its own: for each widget
// shown with root that fills its background, the height between its lowest shown child and its bottom,
// less its layout's margin (a list's grey that runs on below its last row). 0 when there is none.
int emptyFilledHeight(QWidget* root);

// The room between the end of `label`'s text, as its font draws it, and the start of `next`'s
// contents, in pixels (two labels that read as one text stand one space's width apart; a
// label's box may run a pixel past its text).
int gapAfterText(const QLabel* label, const QWidget* next);

// The page's word on leaving it (LeaveGuard::shouldLeavePage) and on going home from it
// (HomeGuard::shouldReturnHomeDisplayingAlert), when it comes at once (as it does with the
// scripted dialog runner's answers); none while a question of the page is held open.
std::optional<bool> leaves(LeaveGuard& page);
std::optional<bool> goesHome(HomeGuard& page);
// A plain page recorded under a name of its own, as the page of that name is (the stand-in of a
// page a test does not build).
class NamedTestPage : public QWidget, public NamedPage {
 public:
  explicit NamedTestPage(QString name, QWidget* parent = nullptr) : QWidget(parent), mName(std::move(name)) {}
  QString recordedName() const override { return mName; }

 private:
  QString mName;
};

// A progress report of an operation as the service sends it.
DeviceOpProgress operationProgress(const OperationToken& token, qint32 phase, double percent = 0,
                                   const ProgressInfo& info = {}, quint64 barriers = 0);

}  // namespace ostrel::uitest
