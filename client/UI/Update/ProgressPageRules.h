#pragma once
// What every page that follows install operations to their end shares (the universal-map
// progress page, the web-install prepare and installing pages): which callbacks it takes, the
// progress the queue saved before it showed, the minimum time it stays on screen before it
// hands over, and the watch over the device connection.
//
//   ProgressPageRules rules(this, "UniversalMapProgressViewController");
//   rules.pageShown();                                        // in viewDidAppear
//   if (!rules.accepts(progress, unit, myUnit, tokens)) return;
//   rules.continueToNextPage([this] { wizard->navigateToNextStep(); });
//   rules.verifyDeviceConnection(myUnit, client, [this] { doCancel(); });

#include "client/Operations/OperationQueueProxy.h"
#include "client/Util/DialogRunner.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <QList>
#include <QPointer>
#include <functional>

class QLabel;
class QProgressBar;
class QVBoxLayout;
class QWidget;
class ServiceClient;

// The room the update wizard's pages keep between their texts and bars and the window's edges.
inline constexpr int kWizardPageSideMargin = 30;
inline constexpr int kWizardPageTopMargin = 20;
// The column of a wizard page, with those margins.
QVBoxLayout* wizardPageLayout(QWidget* page);
// The views of a progress page, laid out in a column on the page: the title, the bar, the
// percent and the rate on one line, the status (made hidden) and the time left (hidden until
// set). The fields carry their names ("titleField", "progress", "percentComplete", "rate",
// "statusField", "timeField"); the bar counts tenths of a percent.
struct ProgressPageViews {
  QLabel* title = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* percent = nullptr;
  QLabel* rate = nullptr;
  QLabel* status = nullptr;
  QLabel* time = nullptr;
};
ProgressPageViews makeProgressPageViews(QWidget* page);
// A progress page holds its views here (mViews = makeProgressPageViews(this) as it is built)
// and shows them under these names.
class ProgressPageFields {
 public:
  QLabel* titleField() const { return mViews.title; }
  QLabel* statusField() const { return mViews.status; }
  QLabel* timeField() const { return mViews.time; }
  QLabel* percentField() const { return mViews.percent; }
  QLabel* rateField() const { return mViews.rate; }
  QProgressBar* progressBar() const { return mViews.bar; }

 protected:
  ProgressPageViews mViews;
};
// The views of a preparing page, in a column: the title ("titleField"), a spinner ("progress")
// and the text below it ("spinnerText").
struct SpinnerPageViews {
  QLabel* title = nullptr;
  QProgressBar* spinner = nullptr;
  QLabel* text = nullptr;
};
SpinnerPageViews makeSpinnerPageViews(QWidget* page);
// A preparing page holds its views here (mViews = makeSpinnerPageViews(this)).
class SpinnerPageFields {
 public:
  QLabel* titleField() const { return mViews.title; }
  QLabel* spinnerText() const { return mViews.text; }

 protected:
  SpinnerPageViews mViews;
};
// Shows the text of "TimeRemaining" with the seconds left, or hides the field when none are.
void showTimeRemaining(QLabel* field, double seconds);
// The figures under the bar, shown alike by every page that copies or downloads (maps onto a
// device, a map card or the computer, content, charts): the bar at the percentage done (0 to
// 100; a value outside is written as it is, the bar stops at its ends), the percentage, the
// transfer rate while data moves (kilobytes a second) and the time left while it is known. A
// page shows them as soon as it knows them: also for an operation that had moved on, or
// finished (100), before the page came up.
void showProgressFigures(const ProgressPageViews& views, double percent, double kilobytesPerSecond, double secondsLeft);

class ProgressPageRules {
 public:
  // `page` is the page itself (its timers die with it); `logName` begins its log lines.
  ProgressPageRules(QObject* page, const char* logName);

  // Set once the page has handed over; the page ignores progress from then on.
  // A page that hands over no longer asks for its device: a window it had open closes.
  bool pageComplete() const { return mPageComplete; }
  void setPageComplete();
  bool isConnectWindowOpen() const { return mConnectWindowOpen; }

  // The minimum display time is counted from here (the page's appearance).
  void pageShown();
  double firstDisplayTime() const { return mFirstDisplayTime; }

  // Progress of the page's device and of a token it follows (the identifier is compared; an
  // empty list takes every token), while the page is not complete.
  bool accepts(const DeviceOpProgress& progress, quint32 unitID, quint32 pageUnitID,
               const QList<OperationToken>& tokens) const;

  // The progress the queue saved for these tokens, in token order (those that have one).
  static QList<DeviceOpProgress> savedProgress(const OperationQueueProxy& queue, const QList<OperationToken>& tokens);

  // Hands over once the page has been on screen for the long minimum display time: at once
  // when it has, else later (asked again meanwhile, it still hands over once). The page is
  // complete when `handOver` runs.
  void continueToNextPage(std::function<void()> handOver);

  // Asks for the device (one window at a time) unless it is attached: `connected` runs once it is
  // there (at once when it is), or once one of the `followed` operations has ended meanwhile (the
  // service gave up on the device: the page reads the end), `giveUp` when the user cancels the
  // window, which leaves the watch closed for good. Neither runs once the page has gone.
  void verifyDeviceConnection(quint32 unitID, ServiceClient& client, std::function<void()> giveUp,
                              std::function<void()> connected = {}, const QList<OperationToken>& followed = {});

 private:
  QPointer<QObject> mPage;
  const char* mLogName;
  double mFirstDisplayTime = 0.0;
  bool mPageComplete = false;
  bool mHandOverScheduled = false;
  bool mConnectWindowOpen = false;
  Question mConnectWindow;
};
