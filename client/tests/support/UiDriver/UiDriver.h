#pragma once
// Drives the running user interface from a JSON step script, for the end-to-end tests and the
// driven demo. Linked only into the test build of the program (dodoze-ostrel-e2e), which starts
// it when OSTREL_UI_DRIVER_SCRIPT names a script; never part of the installed program.
//
// The script:
//   {"timeoutMs": 30000,                       default limit of each step
//    "shots": "<folder>",                      where "grab" writes its PNGs (else beside the log)
//    "timeScale": 0.1,                         shrinks the interface's waiting times (1: as shipped)
//    "accessibility": true,                    each grab checks the program's accessibility tree
//                                              too (client/tests/support/AccessibleTree.h)
//    "steps": [ {"op": ..., ...}, ... ]}
//
// Widgets are found by a selector: any of "class" (the widget inherits it), "name" (its
// objectName), "text" (its text, mnemonics removed), "textKey" (its text is the English text of
// that strings-table key), "textStartsWith" (its text begins with the text, or with one of an
// array of texts), "accessibleName" (the name a screen reader reads), "within" (an ancestor's class) and
// "withinName" (an ancestor's objectName; with "withinNameText": t, the nearest such ancestor shows a widget of text
// t); only widgets shown on screen match. The operations:
//   {"op": "wait", <selector>}                      a matching widget is shown
//   {"op": "waitGone", <selector>}                  no matching widget is shown
//   {"op": "waitAny", "any": [<selector>, ...]}     a widget that one of the selectors matches is
//                                                   shown (whichever of several ends came)
//   {"op": "click", <selector>}                     a left click in the middle of it (enabled);
//                                                   with "ifShown": true, none when none is shown;
//                                                   on a tab bar with "tabKey": k, on its tab
//                                                   titled by the text of key k
//   {"op": "clickRow", <selector>, "row": t}       a left click in the middle of the row titled t
//                                                   (its display text) of the matching item view
//                                                   (a list, table or outline; the rows of opened
//                                                   groups count); "rowKey": k for the row titled
//                                                   by the text of key k
//   {"op": "tick", <selector>, "row": t, "checked": bool}
//                                                   clicks the check box of that row, unless it
//                                                   shows the state asked already (default: on);
//                                                   done once the row shows it. The box is where
//                                                   the view's delegate draws it (its invokable
//                                                   checkBoxRect(QRect) of the row's rectangle,
//                                                   where it has one), else where the style puts it
//   {"op": "key", "key": k}                         presses and releases the key k ("Tab",
//                                                   "Shift+Tab", "Return", "Escape", "Space",
//                                                   "Alt+Left", "Alt+F" ...: a key with its
//                                                   modifiers) on the widget that has the
//                                                   focus: the open menu's, else the active
//                                                   window's focus widget, else that window
//                                                   (with no window active, the one in front is
//                                                   made active first, as the desktop does); on
//                                                   the alert shown, when there is one, whose
//                                                   answer is the button the key presses there
//                                                   (drawn to "file" before, where given; with
//                                                   "alert": k, once the alert whose message is
//                                                   the text of key k is shown); with
//                                                   "until": <selector>, presses it again until
//                                                   the focus is on a widget the selector
//                                                   matches (none when it is there already), at
//                                                   most "most" times (default 60)
//   {"op": "focus", <selector>}                     the widget that has the focus matches
//   {"op": "type", <selector>, "typed": t}          replaces a line edit's text by typing t;
//                                                   "typedPath": p types the absolute path of
//                                                   p, a path from the program's working folder
//                                                   (a file the script brings, typed into a file
//                                                   chooser, which starts in a folder of its own)
//   {"op": "choose", <selector>, "item": t}         picks the item titled t of a menu (combo box)
//   {"op": "expect", <selector>, "property": p, "value": v}
//                                                   the widget's Q_PROPERTY p equals v (or, with
//                                                   "valueKey": k, the text of key k; with
//                                                   "valueKeys": [k, ...], that of any of them,
//                                                   a value in place of its "%@" too; with
//                                                   "above": n, a number above n: a progress
//                                                   that has moved)
//   {"op": "alert", "text": t, "button": i}         answers the alert whose message (in its body)
//                                                   reads t by button i; "textKey": k for the
//                                                   message that is the text of key k; with
//                                                   "leaveOpen": true, once it is shown, unanswered
//   {"op": "alertGone", "text": t}                  no alert whose message reads t is open (it
//                                                   was answered, or closed by itself with what
//                                                   asked it); "textKey": k as above
//   {"op": "trigger", "action": objectName}         triggers a menu action; with "answers":
//                                                   {textKey: button, ...} the alerts whose
//                                                   messages are the texts of those keys that
//                                                   the action may bring up, at once or
//                                                   after the run's last step, are answered so
//                                                   (the quit's question while the service runs
//                                                   operations)
//   {"op": "answers", "answers": {textKey: button, ...}}
//                                                   from now on, the alerts of those messages are
//                                                   answered so whenever they come
//   {"op": "grab", <selector>, "file": "x.png"}     saves the widget's window (or the widget
//                                                   with "widgetOnly": true) as a PNG; the
//                                                   drawn-page inspector reads the window (its
//                                                   findings go to OSTREL_INSPECTOR_FINDINGS,
//                                                   else inspector-findings.txt beside the PNGs)
//                                                   and, with "accessibility" set, the
//                                                   program's accessibility tree is checked
//   {"op": "close", <selector>}                     closes the widget's window, as its title
//                                                   bar's close button does
//   {"op": "banner", "textKey": k, "dismiss": [k2, ...]}
//                                                   the banner bar shows the text of key k; a
//                                                   banner of a key k2 shown in front of it is
//                                                   closed by its close button meanwhile
//   {"op": "reveal", <selector>}                    scrolls the widget into view in every scroll
//                                                   area it sits in, as the user's scrolling does
//   {"op": "mark", "name": n}                       records that the script got here
//   {"op": "waitFile", "path": p, "exists": bool}   a file appears (or disappears); in the paths
//                                                   of the file steps "${NAME}" stands for the
//                                                   environment's NAME (OSTREL_DEMO_HOME)
//   {"op": "writeFile", "path": p, "text": t}       the file holds t from now on, as when the
//                                                   device's own user changed it on the device;
//                                                   "from": f in place of the text, the bytes of
//                                                   the file f (a path from the program's working
//                                                   folder, a file the script brings)
//   {"op": "expectFile", "path": p, "text": t}      the file holds exactly t, or the bytes of
//                                                   "from" (with "contains": true, somewhere in it)
//   {"op": "a11y", <selector>, "file": f}           writes the accessibility tree of the widget's
//                                                   window (the active one without a selector) to
//                                                   f beside the pictures, and checks the
//                                                   program's tree as the grab step does
//   {"op": "typeKeys", "typed": t}                  types t as keys on the widget that has the
//                                                   focus (a field of a web page among them)
//   {"op": "noAlert"}                               no alert is shown now (a key before asked none)
//   {"op": "tabFollowsScreen", <selector>}          Tab, pressed from the focus until it leaves the
//                                                   widget (or comes round), goes through its
//                                                   controls as they are drawn: each one below the
//                                                   one before, or to its right on its line; with
//                                                   "fromTop": true, the focus was on the topmost
//   {"op": "signIn", "email": e, "password": p}     fills in and sends the sign-in sheet's form
//                                                   once it has loaded
//   {"op": "script", <selector>, "script": js}      runs the script in the web pages shown in the
//                                                   window of the matching widget, again on later
//                                                   ticks until one of them answers true (a script
//                                                   answers false while its page is not ready)
// Each step may carry its own "timeoutMs". The result log (JSON) is rewritten after each step:
//   {"done": bool, "ok": bool, "steps": [{"index", "op", "ok", "ms", "error"?, "tree"?, "keyTo"?}], "marks": [...],
//    "alerts": [the message key of each alert shown, answered or not],
//    "alertsClosed": [the message key of each alert that closed unanswered, with what asked it],
//    "findings": [the drawn-page inspector's findings of each page grabbed; any fails the run]}
// A step that times out records the widget tree of the windows on screen and ends the run.

#include "client/Util/DialogRunner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ui_driver {

// The widget a selector names, among the widgets shown; null when none.
QWidget* findWidget(const QJsonObject& selector);
// The widget tree of the shown windows, one widget a line (class, objectName, text, geometry).
QString widgetTree();

class UiDriver : public QObject {
  Q_OBJECT

 public:
  UiDriver(QJsonObject script, QString logPath);
  ~UiDriver() override;

  // Starts the steps from the event loop.
  void start();
  bool finished() const { return mFinished; }
  bool succeeded() const { return mFinished && mOk; }

  // Starts a driver when the environment names a script (OSTREL_UI_DRIVER_SCRIPT, with the log
  // at OSTREL_UI_DRIVER_LOG); the program's start-up calls this once. With OSTREL_UI_DRIVER_DARK
  // set to 1 the program runs in the dark desktop palette the page harness draws with (--dark).
  static void startFromEnvironment();

  // An alert the program asks: open until the script answers it, or it closes by itself.
  Question askAlert(const AlertSpec& alert, QObject* asker, std::function<void(const Answer&)> answered);

 signals:
  void runFinished(bool ok);

 private:
  enum class Outcome { Done, Pending, Failed };
  void tick();
  Outcome runStep(const QJsonObject& step, QString& error);
  void finishStep(bool ok, const QString& error, bool withTree);
  void writeLog() const;
  QString shotPath(const QString& file) const;
  bool saveShot(QWidget* widget, const QString& file, QString& error);
  void recordAccessibleFaults(const QString& where);

  QList<QRect> mLastPlaces;  // where the widgets of the window were at the last grab tick, and their sizes
  QJsonObject mScript;
  QJsonArray mSteps;
  QString mLogPath;
  int mIndex = 0;
  qint64 mStepStart = 0;
  QTimer mTimer;
  QJsonArray mResults;
  QJsonArray mMarks;
  // The drawn-page inspector's findings of the pages grabbed ("<file>: <finding>").
  QJsonArray mFindings;
  // The message keys of the alerts the program showed, in order.
  QJsonArray mAlertsShown;
  QJsonObject mStandingAnswers;  // messageKey -> button, from trigger steps
  bool mFinished = false;
  // The program's own run (from the environment): a failed run ends the program.
  bool mEndsProgramOnFailure = false;
  bool mOk = true;
  // The alerts asked, the newest open one the one shown; the message keys of those that closed
  // unanswered (their asker went, or ended them).
  QList<QPointer<OpenQuestion>> mOpenAlerts;
  QJsonArray mAlertsClosed;
  OpenQuestion* shownAlert() const;
  // The run has ended: the alerts still open take their default button.
  void answerOpenAlerts();
  // The "script" step: the runs not answered yet, and whether one answered true.
  int mScriptsRunning = 0;
  bool mScriptAnswered = false;
  // The "clickRow" and "tick" steps: the step has clicked its row.
  bool mRowClicked = false;
  // A click step's click, sent from the event loop: it counts only once it reached an enabled
  // widget (a page may disable the button between the step's look and the click), else the step
  // looks again.
  enum class Click { None, Queued, Landed, Missed };
  Click mClick = Click::None;
  // A key step's press, sent from the event loop as the click is, and how often it was pressed.
  enum class Press { None, Queued, Sent };
  Press mPress = Press::None;
  int mPresses = 0;
  QString mKeySentTo;  // the widget that took the step's last key, for the log
  // The text of the banner a banner step closed, until the view shows another.
  std::optional<QString> mClosedBanner;
  class Runner;
  std::unique_ptr<Runner> mRunner;
};

}  // namespace ui_driver
