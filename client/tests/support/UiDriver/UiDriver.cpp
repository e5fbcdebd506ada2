#include "client/tests/support/UiDriver/UiDriver.h"

#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/AccessibleTree.h"
#include "client/tests/support/DarkPalette.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/ShownTexts.h"
#ifdef OSTREL_HAS_WEB
#include "client/UI/SSO/SSOWindowController.h"
#include "client/UI/Shared/SSOViewController.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTest>
#include <QTextStream>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ui_driver {

namespace {

constexpr int kTickMs = 20;
constexpr int kDefaultTimeoutMs = 30000;

QString plainText(const QWidget* widget) {
  const QVariant text = widget->property("text");
  if (!text.isValid()) return {};
  QString value = text.toString();
  // Mnemonic markers ("&Install") are no part of what the user reads.
  value.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
      .remove(QLatin1Char('&'))
      .replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return value;
}

// What the log may show of a widget's text: never what a secret field holds.
QString loggable(const QWidget* widget, const QString& text) {
  const auto* field = qobject_cast<const QLineEdit*>(widget);
  if (field && field->echoMode() != QLineEdit::Normal) return QStringLiteral("<hidden>");
  return text;
}

bool shown(const QWidget* widget) { return widget->isVisible() && widget->window()->isVisible(); }

bool hasAncestorOfClass(const QWidget* widget, const QByteArray& className) {
  for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
    if (p->inherits(className.constData())) return true;
  return false;
}

const QWidget* ancestorNamed(const QWidget* widget, const QString& name) {
  for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
    if (p->objectName() == name) return p;
  return nullptr;
}

// The widget shows `text`: as its text, or cut short with an ellipsis where its tooltip holds the
// whole text (a long name in a tile).
bool showsText(const QWidget* widget, const QString& text) {
  const QString shown = plainText(widget);
  if (shown == text) return true;
  return shown.endsWith(QChar(0x2026)) && widget->toolTip() == text;
}

bool holdsText(const QWidget* widget, const QString& text) {
  for (const QWidget* child : widget->findChildren<QWidget*>())
    if (showsText(child, text)) return true;
  return false;
}

// A text shown for a key: the key's text, or, where it puts a value in place of "%@" (a cause,
// a name), that text with any value there.
bool showsTextOfKey(const QString& shown, const QString& key) {
  const QString text = localizedString(key);
  if (shown == text) return true;
  const qsizetype at = text.indexOf(QLatin1String("%@"));
  if (at < 0 || text.indexOf(QLatin1String("%@"), at + 2) >= 0) return false;
  const QStringView before = QStringView(text).left(at);
  const QStringView after = QStringView(text).mid(at + 2);
  return shown.size() > before.size() + after.size() && shown.startsWith(before) && shown.endsWith(after);
}

bool matches(const QWidget* widget, const QJsonObject& selector) {
  if (!shown(widget)) return false;
  const QString className = selector.value(QStringLiteral("class")).toString();
  if (!className.isEmpty() && !widget->inherits(className.toLatin1().constData())) return false;
  const QString name = selector.value(QStringLiteral("name")).toString();
  if (!name.isEmpty() && widget->objectName() != name) return false;
  if (selector.contains(QStringLiteral("text")) &&
      !showsText(widget, selector.value(QStringLiteral("text")).toString()))
    return false;
  if (selector.contains(QStringLiteral("textKey")) &&
      !showsTextOfKey(plainText(widget), selector.value(QStringLiteral("textKey")).toString()))
    return false;
  // What a text begins with, one of several: where what follows may vary (a reason given).
  if (selector.contains(QStringLiteral("textStartsWith"))) {
    const QString shownText = plainText(widget);
    const QJsonValue starts = selector.value(QStringLiteral("textStartsWith"));
    bool begins = false;
    for (const QJsonValue& start : starts.isArray() ? starts.toArray() : QJsonArray{starts})
      begins = begins || shownText.startsWith(start.toString());
    if (!begins) return false;
  }
  // The name a screen reader reads (a tile's: the device or pod it opens).
  if (selector.contains(QStringLiteral("accessibleName")) &&
      widget->accessibleName() != selector.value(QStringLiteral("accessibleName")).toString())
    return false;
  const QString within = selector.value(QStringLiteral("within")).toString();
  if (!within.isEmpty() && !hasAncestorOfClass(widget, within.toLatin1())) return false;
  const QString withinName = selector.value(QStringLiteral("withinName")).toString();
  if (!withinName.isEmpty()) {
    const QWidget* ancestor = ancestorNamed(widget, withinName);
    if (!ancestor) return false;
    // Of several such ancestors (rows of a list, say), the one that shows this text.
    if (selector.contains(QStringLiteral("withinNameText")) &&
        !holdsText(ancestor, selector.value(QStringLiteral("withinNameText")).toString()))
      return false;
  }
  return true;
}

void describe(const QWidget* widget, int depth, QString& out) {
  if (!widget->isVisible()) return;
  const QRect g = widget->geometry();
  out += QString(depth * 2, QLatin1Char(' ')) + QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) out += QStringLiteral(" #") + widget->objectName();
  const QString text = loggable(widget, plainText(widget));
  if (!text.isEmpty())
    out += QStringLiteral(" \"") + text.left(60).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"');
  if (!widget->isEnabled()) out += QStringLiteral(" (disabled)");
  out += QStringLiteral(" [%1,%2 %3x%4]\n").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
  for (const QObject* child : widget->children())
    if (child->isWidgetType()) describe(static_cast<const QWidget*>(child), depth + 1, out);
}

// A path of a step, "${NAME}" standing for the environment's NAME (the demo's home).
QString expandedPath(QString path) {
  static const QRegularExpression variable(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
  QRegularExpressionMatch match;
  while ((match = variable.match(path)).hasMatch())
    path.replace(match.capturedStart(), match.capturedLength(), qEnvironmentVariable(match.captured(1).toLatin1()));
  return path;
}

// The bytes a file step names: its "text", or the file "from" (a path from the program's working
// folder, a file the script brings); none when that file cannot be read.
std::optional<QByteArray> stepBytes(const QJsonObject& step) {
  if (!step.contains(QStringLiteral("from"))) return step.value(QStringLiteral("text")).toString().toUtf8();
  QFile from(QDir::current().absoluteFilePath(expandedPath(step.value(QStringLiteral("from")).toString())));
  if (!from.open(QIODevice::ReadOnly)) return std::nullopt;
  return from.readAll();
}

QWidget* mainWindow();

// With no window active (the one in front just closed), makes the window now in front active, the
// modal one where there is one, as the desktop does; whether it had to.
bool activateFrontWindow() {
  if (QApplication::activePopupWidget() || QApplication::activeWindow()) return false;
  QWidget* front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : mainWindow();
  if (front) front->activateWindow();
  return true;
}

QWidget* mainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (shown(w) && qobject_cast<QMainWindow*>(w)) return w;
  return QApplication::activeWindow();
}

bool sameValue(const QVariant& actual, const QJsonValue& expected) {
  if (expected.isBool()) return actual.toBool() == expected.toBool();
  if (expected.isDouble()) return actual.toDouble() == expected.toDouble();
  return actual.toString() == expected.toString();
}

// The first row of the view whose text (its display text) is `text`, among the rows a user sees:
// the top-level ones and those of opened groups; invalid when there is none.
QModelIndex rowTitled(const QAbstractItemView& view, const QString& text) {
  const QAbstractItemModel* model = view.model();
  if (!model) return {};
  const auto* tree = qobject_cast<const QTreeView*>(&view);
  const auto* list = qobject_cast<const QListView*>(&view);
  QList<QModelIndex> open{view.rootIndex()};
  while (!open.isEmpty()) {
    const QModelIndex parent = open.takeFirst();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      if (tree ? tree->isRowHidden(row, parent) : (list && list->isRowHidden(row))) continue;
      if (index.data(Qt::DisplayRole).toString() == text) return index;
      if (tree && tree->isExpanded(index)) open << index;
    }
  }
  return {};
}

// Where the row's check box is drawn: the place the view's delegate names (an invokable
// checkBoxRect(QRect) of the row's rectangle) where it draws the box itself, else the style's.
QRect checkBoxOf(QAbstractItemView& view, const QModelIndex& index) {
  const QRect row = view.visualRect(index);
  QAbstractItemDelegate* delegate = view.itemDelegateForIndex(index);
  if (delegate && delegate->metaObject()->indexOfMethod("checkBoxRect(QRect)") >= 0) {
    QRect box;
    if (QMetaObject::invokeMethod(delegate, "checkBoxRect", Q_RETURN_ARG(QRect, box), Q_ARG(QRect, row))) return box;
  }
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.rect = row;
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
}

// The widget a key goes to, as the desktop sends it: the open menu's focus (or the menu), else the
// focus widget, else the active window.
QWidget* keyReceiver() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return mainWindow();
}

// A widget as the log names it: its class, its objectName and its text.
QString nameOf(const QWidget* widget) {
  QString out = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) out += QStringLiteral(" #") + widget->objectName();
  const QString text = loggable(widget, plainText(widget));
  if (!text.isEmpty()) out += QStringLiteral(" \"") + text.left(60) + QLatin1Char('"');
  return out;
}

QString describeFocus() {
  const QWidget* focus = QApplication::focusWidget();
  return focus ? QStringLiteral("the focus is on ") + nameOf(focus) : QStringLiteral("no widget has the focus");
}

bool focusMatches(const QJsonObject& selector) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && matches(focus, selector);
}

}  // namespace

QWidget* findWidget(const QJsonObject& selector) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (matches(top, selector)) return top;
    for (QWidget* child : top->findChildren<QWidget*>())
      if (matches(child, selector)) return child;
  }
  return nullptr;
}

QString widgetTree() {
  QString out;
  for (const QWidget* top : QApplication::topLevelWidgets()) describe(top, 0, out);
  return out;
}

// The program's alerts come to the driver; windows and sheets stay real, so the script clicks
// their buttons like any other.
class UiDriver::Runner final : public DialogRunner {
 public:
  explicit Runner(UiDriver& driver) : mDriver(driver) { DialogRunner::setShared(this); }
  ~Runner() override { DialogRunner::setShared(nullptr); }
  Question askFor(const AlertSpec& alert, QObject* asker, std::function<void(const Answer&)> answered) override {
    return mDriver.askAlert(alert, asker, std::move(answered));
  }
  Question open(QDialog* window, QObject* asker, std::function<void(int)> ended) override {
    return mQt.open(window, asker, std::move(ended));
  }
  Question beginSheet(QDialog* sheet, QWidget* asker, std::function<void(int)> ended) override {
    return mQt.beginSheet(sheet, asker, std::move(ended));
  }

 private:
  UiDriver& mDriver;
  QtDialogRunner mQt;
};

UiDriver::UiDriver(QJsonObject script, QString logPath)
    : mScript(std::move(script)),
      mSteps(mScript.value(QStringLiteral("steps")).toArray()),
      mLogPath(std::move(logPath)),
      mRunner(std::make_unique<Runner>(*this)) {
  mTimer.setInterval(kTickMs);
  connect(&mTimer, &QTimer::timeout, this, &UiDriver::tick);
}

UiDriver::~UiDriver() = default;

void UiDriver::start() {
  if (mScript.contains(QStringLiteral("timeScale")))
    UIConstants::setTimeScale(mScript.value(QStringLiteral("timeScale")).toDouble());
  mStepStart = QDateTime::currentMSecsSinceEpoch();
  writeLog();
  mTimer.start();
}

namespace {

// The message an alert shows in its body, as the program draws it.
QString alertMessage(const AlertSpec& alert) { return QtDialogRunner::alertBox(alert, nullptr).box->text(); }

}  // namespace

Question UiDriver::askAlert(const AlertSpec& alert, QObject* asker, std::function<void(const Answer&)> answered) {
  auto* question = new OpenQuestion(OpenQuestion::Kind::Alert, asker, std::move(answered));
  question->setAlert(alert);
  const QPointer<OpenQuestion> open(question);
  const QString message = alertMessage(alert);
  mAlertsShown.append(alert.messageKey);
  for (auto it = mStandingAnswers.constBegin(); it != mStandingAnswers.constEnd(); ++it) {
    if (localizedString(it.key()) != message) continue;
    writeLog();
    question->answer({it.value().toInt()});
    return Question(open);
  }
  if (mFinished) {
    question->answer({0});
    return Question(open);
  }
  // The alert stays open while the steps go on until one answers it, or until it closes by
  // itself (its asker went, or ended it); the run's end answers it with the default button. An
  // alert that comes up while another one is open is the one shown and answered first.
  const QString key = alert.messageKey;
  question->setOnClose([this, key](bool answered) {
    if (answered) return;
    mAlertsClosed.append(key);
    writeLog();
  });
  mOpenAlerts.append(open);
  writeLog();
  return Question(open);
}

void UiDriver::answerOpenAlerts() {
  const QList<QPointer<OpenQuestion>> open = std::exchange(mOpenAlerts, {});
  for (const QPointer<OpenQuestion>& question : open)
    if (question && !question->isClosed()) question->answer({0});
}

OpenQuestion* UiDriver::shownAlert() const {
  for (auto it = mOpenAlerts.crbegin(); it != mOpenAlerts.crend(); ++it)
    if (*it && !(*it)->isClosed()) return it->data();
  return nullptr;
}

// Writes the widget's drawing to the walk's file and has the drawn-page inspector read it; a
// finding fails the walk, which goes on to the end so that the log and the findings file hold
// every finding of the run.
bool UiDriver::saveShot(QWidget* widget, const QString& file, QString& error) {
  const QString path = shotPath(file);
  QDir().mkpath(QFileInfo(path).path());
  if (!widget->grab().save(path, "PNG")) {
    error = QStringLiteral("could not write %1").arg(path);
    return false;
  }
  QString findingsFile = qEnvironmentVariable("OSTREL_INSPECTOR_FINDINGS");
  if (findingsFile.isEmpty()) findingsFile = shotPath(QStringLiteral("inspector-findings.txt"));
  QStringList excepted;
  const QStringList findings = page_inspector::inspect(widget->window(), shown_texts::kKeys, &excepted);
  page_inspector::record(findingsFile, QStringLiteral("walk"), QFileInfo(path).fileName(), findings);
  page_inspector::record(QFileInfo(findingsFile).dir().filePath(QStringLiteral("inspector-excepted.txt")),
                         QStringLiteral("walk"), QFileInfo(path).fileName(), excepted);
  for (const QString& finding : findings) {
    mFindings.append(QFileInfo(path).fileName() + QStringLiteral(": ") + finding);
    QTextStream(stderr) << "ui driver: inspector: " << mFindings.last().toString() << Qt::endl;
    mOk = false;
  }
  if (mScript.value(QStringLiteral("accessibility")).toBool()) recordAccessibleFaults(QFileInfo(path).fileName());
  return true;
}

// What a screen reader reads amiss in the program's accessibility tree at this page: each fault
// is a finding of the walk, which fails it.
void UiDriver::recordAccessibleFaults(const QString& where) {
  for (const QString& fault : accessible_tree::faults()) {
    mFindings.append(where + QStringLiteral(": ") + fault);
    QTextStream(stderr) << "ui driver: accessibility: " << mFindings.last().toString() << Qt::endl;
    mOk = false;
  }
}

void UiDriver::tick() {
  if (mFinished) return;
  if (mIndex >= mSteps.size()) {
    mFinished = true;
    mTimer.stop();
    answerOpenAlerts();
    writeLog();
    emit runFinished(mOk);
    return;
  }
  const QJsonObject step = mSteps.at(mIndex).toObject();
  QString error;
  const Outcome outcome = runStep(step, error);
  if (outcome == Outcome::Done) {
    // Each page the walk reaches is checked as a reviewer would look at it.
    const QStringList faults = shown_texts::faults();
    if (!faults.isEmpty())
      return finishStep(false, QStringLiteral("shown: ") + faults.join(QStringLiteral("; ")), true);
    return finishStep(true, {}, false);
  }
  if (outcome == Outcome::Failed) return finishStep(false, error, false);
  const int limit = step.value(QStringLiteral("timeoutMs"))
                        .toInt(mScript.value(QStringLiteral("timeoutMs")).toInt(kDefaultTimeoutMs));
  if (QDateTime::currentMSecsSinceEpoch() - mStepStart > limit)
    finishStep(false, QStringLiteral("timed out after %1 ms: %2").arg(limit).arg(error), true);
}

UiDriver::Outcome UiDriver::runStep(const QJsonObject& step, QString& error) {
  const QString op = step.value(QStringLiteral("op")).toString();
  if (op == QLatin1String("wait")) {
    error = QStringLiteral("no widget matches");
    return findWidget(step) ? Outcome::Done : Outcome::Pending;
  }
  if (op == QLatin1String("waitGone")) {
    error = QStringLiteral("a widget still matches");
    return findWidget(step) ? Outcome::Pending : Outcome::Done;
  }
  if (op == QLatin1String("waitAny")) {
    // One of several ends, whichever the program came to.
    for (const QJsonValue& selector : step.value(QStringLiteral("any")).toArray())
      if (findWidget(selector.toObject())) return Outcome::Done;
    error = QStringLiteral("no widget matches any of the selectors");
    return Outcome::Pending;
  }
  if (op == QLatin1String("click")) {
    if (mClick == Click::Landed) return Outcome::Done;
    if (mClick == Click::Queued) {
      error = QStringLiteral("the click has not been sent yet");
      return Outcome::Pending;
    }
    mClick = Click::None;
    QWidget* widget = findWidget(step);
    // Only where the end the program came to shows it.
    if (!widget && step.value(QStringLiteral("ifShown")).toBool()) return Outcome::Done;
    if (!widget || !widget->isEnabled()) {
      error = widget ? QStringLiteral("the widget is disabled") : QStringLiteral("no widget matches");
      return Outcome::Pending;
    }
    QPoint at = widget->rect().center();
    if (step.contains(QStringLiteral("tabKey"))) {
      auto* bar = qobject_cast<QTabBar*>(widget);
      const QString title = localizedString(step.value(QStringLiteral("tabKey")).toString());
      int index = -1;
      for (int i = 0; bar && i < bar->count(); ++i)
        if (bar->tabText(i) == title) index = i;
      if (index < 0) {
        error = QStringLiteral("no tab titled \"%1\"").arg(title);
        return Outcome::Pending;
      }
      at = bar->tabRect(index).center();
    }
    // From the event loop, so a modal run the click starts never nests inside this step.
    QPointer<QWidget> target(widget);
    const bool onTab = step.contains(QStringLiteral("tabKey"));
    mClick = Click::Queued;
    QTimer::singleShot(0, this, [this, target, at, onTab] {
      if (!target || !target->isEnabled()) {
        mClick = Click::Missed;
        return;
      }
      // Before the click: a modal run it starts goes on with the walk's next steps.
      mClick = Click::Landed;
      if (onTab) {
        QTest::mouseClick(target.data(), Qt::LeftButton, {}, at);
        return;
      }
      if (auto* button = qobject_cast<QAbstractButton*>(target.data())) {
        button->click();
      } else {
        QTest::mouseClick(target.data(), Qt::LeftButton, {}, target->rect().center());
      }
    });
    error = QStringLiteral("the click has not been sent yet");
    return Outcome::Pending;
  }
  if (op == QLatin1String("key")) {
    const QKeySequence sequence =
        QKeySequence::fromString(step.value(QStringLiteral("key")).toString(), QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
      error = QStringLiteral("no key is named \"%1\"").arg(step.value(QStringLiteral("key")).toString());
      return Outcome::Failed;
    }
    const QKeyCombination combination = sequence[0];
    const QJsonObject until = step.value(QStringLiteral("until")).toObject();
    if (mPress == Press::Queued) {
      error = QStringLiteral("the key has not been sent yet");
      return Outcome::Pending;
    }
    if (!until.isEmpty() && focusMatches(until)) return Outcome::Done;
    if (mPress == Press::Sent) {
      if (until.isEmpty()) return Outcome::Done;
      if (mPresses >= step.value(QStringLiteral("most")).toInt(60)) {
        error = QStringLiteral("pressed %1 times: %2").arg(mPresses).arg(describeFocus());
        return Outcome::Failed;
      }
    }
    OpenQuestion* shown = shownAlert();
    // "alert": k, a key for the alert whose message is the text of key k, once it is shown.
    if (step.contains(QStringLiteral("alert")) &&
        (!shown || alertMessage(*shown->alert()) != localizedString(step.value(QStringLiteral("alert")).toString()))) {
      error = shown ? QStringLiteral("the alert shown says \"%1\"").arg(alertMessage(*shown->alert()))
                    : QStringLiteral("no alert is shown");
      return Outcome::Pending;
    }
    if (shown) {
      // The alert is drawn as the program shows it and takes the key there: its answer is the
      // button the key presses; a key that presses none leaves it unanswered.
      const AlertBox alert = QtDialogRunner::alertBox(*shown->alert(), mainWindow());
      alert.box->show();
      if (step.contains(QStringLiteral("file")) &&
          !saveShot(alert.box.get(), step.value(QStringLiteral("file")).toString(), error))
        return Outcome::Failed;
      QWidget* inBox = alert.box->focusWidget();
      QTest::keyClick(inBox ? inBox : alert.box.get(), combination.key(), combination.keyboardModifiers());
      const qsizetype answer = alert.buttons.indexOf(alert.box->clickedButton());
      alert.box->hide();
      if (answer < 0) {
        error = QStringLiteral("the key pressed no button of the alert \"%1\"").arg(alert.box->text());
        return Outcome::Failed;
      }
      const QPointer<OpenQuestion> answered(shown);
      // From the event loop, as the click is: what the answer starts goes on with the next steps.
      QTimer::singleShot(0, this, [answered, answer] {
        if (answered) answered->answer({int(answer)});
      });
      return Outcome::Done;
    }
    // No window active (the one in front just closed): the desktop makes the window now in front
    // active, and its focus widget takes the key.
    if (activateFrontWindow()) {
      error = QStringLiteral("no window is active");
      return Outcome::Pending;
    }
    // From the event loop, as the click is: a modal run the key starts goes on with the next steps.
    mPress = Press::Queued;
    QTimer::singleShot(0, this, [this, combination] {
      QWidget* receiver = keyReceiver();
      // No window shown to take it (between two windows): the step presses it again.
      mPress = receiver ? Press::Sent : Press::None;
      if (!receiver) return;
      ++mPresses;
      mKeySentTo = nameOf(receiver);
      QTest::keyClick(receiver, combination.key(), combination.keyboardModifiers());
    });
    error = QStringLiteral("the key has not been sent yet");
    return Outcome::Pending;
  }
  if (op == QLatin1String("focus")) {
    if (focusMatches(step)) return Outcome::Done;
    error = describeFocus();
    // The focus looked at is that of the window in front, as the desktop makes it active.
    if (!shownAlert()) activateFrontWindow();
    return Outcome::Pending;
  }
  if (op == QLatin1String("clickRow") || op == QLatin1String("tick")) {
    auto* view = qobject_cast<QAbstractItemView*>(findWidget(step));
    if (!view || !view->isEnabled()) {
      error = QStringLiteral("no enabled item view matches");
      return Outcome::Pending;
    }
    const QString text = step.contains(QStringLiteral("rowKey"))
                             ? localizedString(step.value(QStringLiteral("rowKey")).toString())
                             : step.value(QStringLiteral("row")).toString();
    const QModelIndex index = rowTitled(*view, text);
    if (!index.isValid()) {
      error = QStringLiteral("the view shows no row \"%1\"").arg(text);
      return Outcome::Pending;
    }
    QPoint at;
    if (op == QLatin1String("tick")) {
      const QVariant state = index.data(Qt::CheckStateRole);
      if (!state.isValid()) {
        error = QStringLiteral("the row \"%1\" has no check box").arg(text);
        return Outcome::Pending;
      }
      const bool wanted = step.value(QStringLiteral("checked")).toBool(true);
      if ((state.toInt() == Qt::Checked) == wanted) return Outcome::Done;
      // One click a step: the row then shows the state asked, or the step times out.
      if (mRowClicked) {
        error = QStringLiteral("the row \"%1\" kept its state after the click").arg(text);
        return Outcome::Pending;
      }
      view->scrollTo(index);
      at = checkBoxOf(*view, index).center();
    } else {
      view->scrollTo(index);
      at = view->visualRect(index).center();
    }
    mRowClicked = true;
    // From the event loop, as a click (a modal run it starts never nests inside this step).
    QPointer<QWidget> target(view->viewport());
    QTimer::singleShot(0, this, [target, at] {
      if (target) QTest::mouseClick(target.data(), Qt::LeftButton, {}, at);
    });
    return op == QLatin1String("tick") ? Outcome::Pending : Outcome::Done;
  }
  if (op == QLatin1String("type")) {
    auto* field = qobject_cast<QLineEdit*>(findWidget(step));
    if (!field || !field->isEnabled()) {
      error = QStringLiteral("no enabled line edit matches");
      return Outcome::Pending;
    }
    field->setFocus();
    field->selectAll();
    const QString path = step.value(QStringLiteral("typedPath")).toString();
    QTest::keyClicks(field, path.isEmpty() ? step.value(QStringLiteral("typed")).toString()
                                           : QDir::current().absoluteFilePath(path));
    return Outcome::Done;
  }
  if (op == QLatin1String("choose")) {
    auto* box = qobject_cast<QComboBox*>(findWidget(step));
    const int index = box ? box->findText(step.value(QStringLiteral("item")).toString()) : -1;
    if (!box || !box->isEnabled() || index < 0) {
      error = box ? QStringLiteral("the menu offers no such item") : QStringLiteral("no enabled menu matches");
      return Outcome::Pending;
    }
    // As the user's choice: from the event loop, the menu's choice signal after its index.
    QPointer<QComboBox> target(box);
    QTimer::singleShot(0, this, [target, index] {
      if (!target) return;
      target->setCurrentIndex(index);
      emit target->activated(index);
    });
    return Outcome::Done;
  }
  if (op == QLatin1String("expect")) {
    QWidget* widget = findWidget(step);
    if (!widget) {
      error = QStringLiteral("no widget matches");
      return Outcome::Pending;
    }
    const QString property = step.value(QStringLiteral("property")).toString();
    QVariant actual = widget->property(property.toLatin1().constData());
    // "items" of a menu: what it offers, one line an item, as the user reads it.
    if (auto* menu = qobject_cast<QComboBox*>(widget); menu && property == QLatin1String("items")) {
      QStringList items;
      for (int i = 0; i < menu->count(); ++i) items << menu->itemText(i);
      actual = items.join(QLatin1Char('\n'));
    }
    if (step.contains(QStringLiteral("above"))) {
      const double above = step.value(QStringLiteral("above")).toDouble();
      if (actual.toDouble() > above) return Outcome::Done;
      error = QStringLiteral("%1 is %2, not above %3").arg(property, actual.toString(), QString::number(above));
      return Outcome::Pending;
    }
    // "valueKeys": the text of any one of the keys will do (a state that may show either way), a
    // key's text with a value in place of its "%@" too (a count of files).
    QJsonArray expectedValues;
    if (step.contains(QStringLiteral("valueKeys"))) {
      for (const QJsonValue& key : step.value(QStringLiteral("valueKeys")).toArray()) {
        if (actual.metaType().id() == QMetaType::QString && showsTextOfKey(actual.toString(), key.toString()))
          return Outcome::Done;
        expectedValues.append(localizedString(key.toString()));
      }
    } else {
      expectedValues.append(step.contains(QStringLiteral("valueKey"))
                                ? QJsonValue(localizedString(step.value(QStringLiteral("valueKey")).toString()))
                                : step.value(QStringLiteral("value")));
    }
    for (const QJsonValue& expected : expectedValues)
      if (sameValue(actual, expected)) return Outcome::Done;
    error = QStringLiteral("%1 is \"%2\"").arg(property, loggable(widget, actual.toString()));
    return Outcome::Pending;
  }
  if (op == QLatin1String("alert")) {
    // Found by the message its body shows, as the user reads it.
    const QString expected = step.contains(QStringLiteral("textKey"))
                                 ? localizedString(step.value(QStringLiteral("textKey")).toString())
                                 : step.value(QStringLiteral("text")).toString();
    OpenQuestion* shown = shownAlert();
    if (!shown) {
      error = QStringLiteral("no alert is shown");
      return Outcome::Pending;
    }
    const AlertBox alert = QtDialogRunner::alertBox(*shown->alert(), mainWindow());
    if (alert.box->text() != expected) {
      error = QStringLiteral("the alert shown says \"%1\"").arg(alert.box->text());
      return Outcome::Failed;
    }
    // "informative": the text under the message, word for word.
    if (step.contains(QStringLiteral("informative")) &&
        alert.box->informativeText() != step.value(QStringLiteral("informative")).toString()) {
      error = QStringLiteral("the alert's text says \"%1\"").arg(alert.box->informativeText());
      return Outcome::Failed;
    }
    // The alert as the program draws it, for the walk's pictures.
    if (step.contains(QStringLiteral("file"))) {
      alert.box->show();
      const bool saved = saveShot(alert.box.get(), step.value(QStringLiteral("file")).toString(), error);
      alert.box->hide();
      if (!saved) return Outcome::Failed;
    }
    // Seen, and left open for what comes while the user has not answered yet.
    if (step.value(QStringLiteral("leaveOpen")).toBool()) return Outcome::Done;
    const QPointer<OpenQuestion> answered(shown);
    const int button = step.value(QStringLiteral("button")).toInt();
    QTimer::singleShot(0, this, [answered, button] {
      if (answered) answered->answer({button});
    });
    return Outcome::Done;
  }
  if (op == QLatin1String("alertGone")) {
    // The alert of that message is open no more: answered, or closed by itself.
    const QString expected = step.contains(QStringLiteral("textKey"))
                                 ? localizedString(step.value(QStringLiteral("textKey")).toString())
                                 : step.value(QStringLiteral("text")).toString();
    for (const QPointer<OpenQuestion>& open : std::as_const(mOpenAlerts)) {
      if (open && !open->isClosed() && alertMessage(*open->alert()) == expected) {
        error = QStringLiteral("the alert \"%1\" is still open").arg(expected);
        return Outcome::Pending;
      }
    }
    return Outcome::Done;
  }
  if (op == QLatin1String("answers")) {
    // Alerts the program may ask at any time from now on (a question some page asks only now and
    // then), answered so whenever they come.
    const QJsonObject answers = step.value(QStringLiteral("answers")).toObject();
    for (auto it = answers.begin(); it != answers.end(); ++it) mStandingAnswers.insert(it.key(), it.value());
    return Outcome::Done;
  }
  if (op == QLatin1String("trigger")) {
    const QString name = step.value(QStringLiteral("action")).toString();
    const QJsonObject answers = step.value(QStringLiteral("answers")).toObject();
    for (auto it = answers.begin(); it != answers.end(); ++it) mStandingAnswers.insert(it.key(), it.value());
    for (QWidget* top : QApplication::topLevelWidgets()) {
      for (QAction* action : top->findChildren<QAction*>(name)) {
        QPointer<QAction> target(action);
        QTimer::singleShot(0, this, [target] {
          if (target) target->trigger();
        });
        return Outcome::Done;
      }
    }
    error = QStringLiteral("no action is named \"%1\"").arg(name);
    return Outcome::Pending;
  }
  if (op == QLatin1String("grab")) {
    const bool selects = step.contains(QStringLiteral("class")) || step.contains(QStringLiteral("name")) ||
                         step.contains(QStringLiteral("text")) || step.contains(QStringLiteral("textKey"));
    QWidget* widget = selects ? findWidget(step) : mainWindow();
    if (!widget) {
      error = QStringLiteral("no widget to grab");
      return Outcome::Pending;
    }
    // A page that is still sliding in, or a window whose animation still runs (a step
    // indicator's line on its way to the next step, which takes its mark at the end), is not what
    // the user ends up looking at: the window is grabbed once no widget of it has moved between
    // two ticks and none of its animations that end still runs.
    // The layouts that a change of the last moment asked for (a label given a longer text by a
    // callback served just before this tick) are settled first, as they are before the window is
    // drawn again; a widget whose size changed counts as moving.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* shown = widget->window();
    QList<QRect> places;
    for (const QWidget* w : shown->findChildren<QWidget*>())
      if (w->isVisible()) places << QRect(w->mapTo(shown, QPoint(0, 0)), w->size());
    const QList<QAbstractAnimation*> animations = shown->findChildren<QAbstractAnimation*>();
    const bool animating = std::any_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation* a) {
      // A busy bar's style animation, like a looping one, never ends (its total duration is -1).
      return a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0;
    });
    // A row's picture still on its way (a store's list, whose last pictures come after the
    // rows) is not the page the user ends up looking at either; a picture that fails ends the wait.
    const QList<CoveragePreviewLoader*> loaders = shown->findChildren<CoveragePreviewLoader*>();
    const bool loading = std::any_of(loaders.cbegin(), loaders.cend(),
                                     [](const CoveragePreviewLoader* loader) { return loader->pending() > 0; });
    // Nor is a banner bar whose banner changed a moment ago: the bar shows the change (a banner
    // in, or the last one out) a moment later, and a banner shown as a window is not in the bar.
    const QList<NotificationViewController*> bars = shown->findChildren<NotificationViewController*>();
    const bool bannerComing = std::any_of(bars.cbegin(), bars.cend(), [](const NotificationViewController* bar) {
      const PageNotificationPtr current = bar->currentNotification();
      return bar->displayedNotification() != current && !(current && current->displayType() == kBannerDisplayAlert);
    });
    if (places != mLastPlaces || animating || loading || bannerComing) {
      mLastPlaces = places;
      error = animating      ? QStringLiteral("an animation of the window still runs")
              : loading      ? QStringLiteral("a picture of the window is still loading")
              : bannerComing ? QStringLiteral("the banner bar has not shown its banner yet")
                             : QStringLiteral("a page is still moving in");
      return Outcome::Pending;
    }
    mLastPlaces.clear();
    if (!step.value(QStringLiteral("widgetOnly")).toBool()) widget = widget->window();
    return saveShot(widget, step.value(QStringLiteral("file")).toString(), error) ? Outcome::Done : Outcome::Failed;
  }
  if (op == QLatin1String("close")) {
    QWidget* widget = findWidget(step);
    if (!widget) {
      error = QStringLiteral("no widget matches");
      return Outcome::Pending;
    }
    // As the window manager's close button does, from the event loop.
    QPointer<QWidget> window(widget->window());
    QTimer::singleShot(0, this, [window] {
      if (window) window->close();
    });
    return Outcome::Done;
  }
  if (op == QLatin1String("banner")) {
    // The banner bar shows one banner at a time, the one of the type that wins: a banner of the
    // "dismiss" keys in front of the one awaited is closed, as the user closes it.
    const QString key = step.value(QStringLiteral("textKey")).toString();
    QWidget* field = findWidget({{QStringLiteral("name"), QStringLiteral("textField")},
                                 {QStringLiteral("within"), QStringLiteral("NotificationViewController")}});
    const QString shown = field ? plainText(field) : QString();
    if (field && showsTextOfKey(shown, key)) return Outcome::Done;
    error = field ? QStringLiteral("the banner shown is \"%1\"").arg(shown) : QStringLiteral("no banner is shown");
    // The view follows the bar's choice a moment after a close: the banner just closed is not
    // closed again (that would close the one behind it) until the view has changed.
    if (mClosedBanner && *mClosedBanner == shown) return Outcome::Pending;
    mClosedBanner.reset();
    for (const QJsonValue& other : step.value(QStringLiteral("dismiss")).toArray()) {
      if (!field || !showsTextOfKey(shown, other.toString())) continue;
      mClosedBanner = shown;
      auto* close = qobject_cast<QAbstractButton*>(
          findWidget({{QStringLiteral("name"), QStringLiteral("closeButton")},
                      {QStringLiteral("within"), QStringLiteral("NotificationViewController")}}));
      QPointer<QAbstractButton> target(close);
      if (close)
        QTimer::singleShot(0, this, [target] {
          if (target) target->click();
        });
    }
    return Outcome::Pending;
  }
  if (op == QLatin1String("reveal")) {
    // As the user scrolls: every scroll area the widget sits in brings it into view.
    QWidget* widget = findWidget(step);
    if (!widget) {
      error = QStringLiteral("no widget matches");
      return Outcome::Pending;
    }
    QWidget* inner = widget;
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
      auto* area = qobject_cast<QScrollArea*>(p);
      if (!area || !area->widget() || !area->widget()->isAncestorOf(inner)) continue;
      area->ensureWidgetVisible(inner, 0, 0);
      inner = area;
    }
    return Outcome::Done;
  }
  if (op == QLatin1String("a11y")) {
    // The accessibility tree of the window of the widget the step names (the active window
    // without one), written beside the walk's pictures.
    QWidget* widget = step.contains(QStringLiteral("class")) || step.contains(QStringLiteral("name"))
                          ? findWidget(step)
                          : QApplication::activeWindow();
    if (!widget) widget = mainWindow();
    if (!widget) {
      error = QStringLiteral("no window to read");
      return Outcome::Pending;
    }
    const QString tree = accessible_tree::describe(QAccessible::queryAccessibleInterface(widget->window()));
    QSaveFile file(shotPath(step.value(QStringLiteral("file")).toString()));
    if (!file.open(QIODevice::WriteOnly) || file.write(tree.toUtf8()) < 0 || !file.commit()) {
      error = QStringLiteral("could not write the accessibility tree");
      return Outcome::Failed;
    }
    recordAccessibleFaults(step.value(QStringLiteral("file")).toString());
    return Outcome::Done;
  }
  if (op == QLatin1String("mark")) {
    mMarks.append(step.value(QStringLiteral("name")).toString());
    return Outcome::Done;
  }
  if (op == QLatin1String("signIn")) {
#ifdef OSTREL_HAS_WEB
    // The sign-in sheet shown, its form loaded: filled in and sent as a user would.
    error = QStringLiteral("waiting for the sign-in form");
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* sheet = qobject_cast<SSOWindowController*>(window);
      if (!sheet || !sheet->isVisible() || !sheet->ssoViewController()) continue;
      SSOViewController* form = sheet->ssoViewController();
      if (!form->isWebViewShown() || form->isSsoLoading()) return Outcome::Pending;
      const auto jsText = [](const QString& text) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
      };
      form->runJavaScript(QStringLiteral("document.getElementById('username').value = %1;"
                                         "document.getElementById('password').value = %2;"
                                         "document.getElementById('login-form').submit();")
                              .arg(jsText(step.value(QStringLiteral("email")).toString()),
                                   jsText(step.value(QStringLiteral("password")).toString())));
      return Outcome::Done;
    }
    return Outcome::Pending;
#else
    error = QStringLiteral("the program is built without its web pages");
    return Outcome::Failed;
#endif
  }
  if (op == QLatin1String("script")) {
#ifdef OSTREL_HAS_WEB
    error = QStringLiteral("no shown web page answered the script");
    if (mScriptAnswered) {
      mScriptAnswered = false;
      return Outcome::Done;
    }
    if (mScriptsRunning > 0) return Outcome::Pending;
    QWidget* scope = findWidget(step);
    if (!scope) return Outcome::Pending;
    const QString script = step.value(QStringLiteral("script")).toString();
    QPointer<UiDriver> self(this);
    const int index = mIndex;
    for (QWebEngineView* view : scope->window()->findChildren<QWebEngineView*>()) {
      if (!shown(view) || !view->page()) continue;
      ++mScriptsRunning;
      view->page()->runJavaScript(script, [self, index](const QVariant& answer) {
        if (!self) return;
        --self->mScriptsRunning;
        if (self->mIndex == index && answer.toBool()) self->mScriptAnswered = true;
      });
    }
    return Outcome::Pending;
#else
    error = QStringLiteral("the program is built without its web pages");
    return Outcome::Failed;
#endif
  }
  if (op == QLatin1String("waitFile")) {
    const bool wanted = step.value(QStringLiteral("exists")).toBool(true);
    const QString path = expandedPath(step.value(QStringLiteral("path")).toString());
    error = QStringLiteral("waiting for %1").arg(path);
    return QFileInfo::exists(path) == wanted ? Outcome::Done : Outcome::Pending;
  }
  if (op == QLatin1String("writeFile")) {
    // A file changed by someone else than the program (the device's own user, on the device).
    const QString path = expandedPath(step.value(QStringLiteral("path")).toString());
    const std::optional<QByteArray> bytes = stepBytes(step);
    QSaveFile file(path);
    if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) < 0 || !file.commit()) {
      error = QStringLiteral("could not write %1").arg(path);
      return Outcome::Failed;
    }
    return Outcome::Done;
  }
  if (op == QLatin1String("expectFile")) {
    const QString path = expandedPath(step.value(QStringLiteral("path")).toString());
    QFile file(path);
    const QByteArray held = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const std::optional<QByteArray> expected = stepBytes(step);
    if (!expected) {
      error = QStringLiteral("cannot read %1").arg(step.value(QStringLiteral("from")).toString());
      return Outcome::Failed;
    }
    const bool holds = step.value(QStringLiteral("contains")).toBool() ? held.contains(*expected) : held == *expected;
    if (holds) return Outcome::Done;
    error = QStringLiteral("%1 holds %2 bytes, not those asked for").arg(path).arg(held.size());
    return Outcome::Pending;
  }
  if (op == QLatin1String("typeKeys")) {
    // Typed as keys on the widget that has the focus (a field of a web page too).
    QWidget* receiver = keyReceiver();
    if (!receiver || shownAlert()) {
      error = shownAlert() ? QStringLiteral("an alert is shown") : QStringLiteral("no widget takes the keys");
      return Outcome::Pending;
    }
    mKeySentTo = nameOf(receiver);
    QTest::keyClicks(receiver, step.value(QStringLiteral("typed")).toString());
    return Outcome::Done;
  }
  if (op == QLatin1String("noAlert")) {
    const OpenQuestion* shown = shownAlert();
    if (!shown) return Outcome::Done;
    error = QStringLiteral("the alert \"%1\" is shown").arg(alertMessage(*shown->alert()));
    return Outcome::Failed;
  }
  if (op == QLatin1String("tabFollowsScreen")) {
    // Tab from the focus through the controls of the widget the selector names: each next one
    // stands below the one before, or on its line to the right of it.
    QWidget* scope = findWidget(step);
    QWidget* first = QApplication::focusWidget();
    if (!scope || !first || !scope->isAncestorOf(first)) {
      error =
          scope ? describeFocus() + QStringLiteral(", outside the widget named") : QStringLiteral("no widget matches");
      return Outcome::Pending;
    }
    const auto place = [scope](const QWidget* w) { return QRect(w->mapTo(scope, QPoint(0, 0)), w->size()); };
    // "fromTop": the focus was on the widget's first control, the topmost of those Tab reaches.
    const auto startedAtTop = [&](const QList<QWidget*>& reached) {
      if (!step.value(QStringLiteral("fromTop")).toBool()) return true;
      for (QWidget* w : reached)
        if (place(w).bottom() <= place(first).top()) {
          error = QStringLiteral("the focus was on %1, below %2").arg(nameOf(first), nameOf(w));
          return false;
        }
      return true;
    };
    QList<QWidget*> reached;
    QWidget* previous = first;
    for (int presses = 0; presses < step.value(QStringLiteral("most")).toInt(60); ++presses) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* next = QApplication::focusWidget();
      if (!next || next == first || !scope->isAncestorOf(next))
        return startedAtTop(reached) ? Outcome::Done : Outcome::Failed;
      reached << next;
      const QRect before = place(previous), now = place(next);
      const bool below = now.top() >= before.bottom() - 2;
      const bool rightOnItsLine =
          now.top() < before.bottom() && now.bottom() > before.top() && now.left() >= before.right();
      if (!below && !rightOnItsLine) {
        error = QStringLiteral("Tab went from %1 to %2, which stands above it or to its left")
                    .arg(nameOf(previous), nameOf(next));
        return Outcome::Failed;
      }
      previous = next;
    }
    error = QStringLiteral("Tab never left the widget named");
    return Outcome::Failed;
  }
  error = QStringLiteral("unknown step \"%1\"").arg(op);
  return Outcome::Failed;
}

void UiDriver::finishStep(bool ok, const QString& error, bool withTree) {
  mScriptAnswered = false;
  mRowClicked = false;
  mClick = Click::None;
  mPress = Press::None;
  mPresses = 0;
  mClosedBanner.reset();
  const QJsonObject step = mSteps.at(mIndex).toObject();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  QJsonObject result{{QStringLiteral("index"), mIndex},
                     {QStringLiteral("op"), step.value(QStringLiteral("op"))},
                     {QStringLiteral("ok"), ok},
                     {QStringLiteral("ms"), now - mStepStart}};
  if (step.contains(QStringLiteral("label")))
    result.insert(QStringLiteral("label"), step.value(QStringLiteral("label")));
  // Where the step's last key went.
  if (!mKeySentTo.isEmpty()) result.insert(QStringLiteral("keyTo"), mKeySentTo);
  mKeySentTo.clear();
  if (!ok) {
    result.insert(QStringLiteral("error"), error);
    result.insert(QStringLiteral("step"), step);
    QTextStream err(stderr);
    err << "ui driver: step " << mIndex << " (" << QJsonDocument(step).toJson(QJsonDocument::Compact)
        << ") failed: " << error << Qt::endl;
    if (withTree) {
      const QString tree = widgetTree();
      result.insert(QStringLiteral("tree"), tree);
      err << "widgets on screen:\n" << tree << Qt::flush;
    }
  }
  mResults.append(result);
  mStepStart = now;
  ++mIndex;
  if (!ok) {
    mOk = false;
    mFinished = true;
    mTimer.stop();
    answerOpenAlerts();
  }
  writeLog();
  if (!ok) {
    emit runFinished(false);
    // A run of the program that failed ends it; the test reads why from the log. A run that a
    // test started in its own process leaves the event loops alone: an exit asked for with no
    // loop running would end the next loop the process enters, an alert's among them.
    if (mEndsProgramOnFailure) QCoreApplication::exit(3);
  }
}

void UiDriver::writeLog() const {
  if (mLogPath.isEmpty()) return;
  const QJsonObject log{{QStringLiteral("done"), mFinished || mIndex >= mSteps.size()},
                        {QStringLiteral("ok"), mOk},
                        {QStringLiteral("steps"), mResults},
                        {QStringLiteral("marks"), mMarks},
                        {QStringLiteral("alerts"), mAlertsShown},
                        {QStringLiteral("alertsClosed"), mAlertsClosed},
                        {QStringLiteral("findings"), mFindings}};
  QSaveFile file(mLogPath);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(log).toJson());
  file.commit();
}

QString UiDriver::shotPath(const QString& file) const {
  if (QFileInfo(file).isAbsolute()) return file;
  QString folder = mScript.value(QStringLiteral("shots")).toString();
  if (folder.isEmpty()) folder = QFileInfo(mLogPath).path();
  return QDir(folder).filePath(file);
}

void UiDriver::startFromEnvironment() {
  // A walk on a dark desktop: the palette is the application's before any window takes its colours.
  if (qEnvironmentVariable("OSTREL_UI_DRIVER_DARK") == QLatin1String("1")) QApplication::setPalette(darkPalette());
  const QString scriptPath = qEnvironmentVariable("OSTREL_UI_DRIVER_SCRIPT");
  if (scriptPath.isEmpty()) return;
  QFile file(scriptPath);
  QJsonParseError parseError{};
  const QJsonDocument document =
      file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError) : QJsonDocument();
  if (!document.isObject()) {
    std::fprintf(stderr, "ui driver: cannot read the script %s: %s\n", qPrintable(scriptPath),
                 qPrintable(parseError.errorString()));
    std::exit(2);
  }
  auto* driver = new UiDriver(document.object(), qEnvironmentVariable("OSTREL_UI_DRIVER_LOG"));
  driver->mEndsProgramOnFailure = true;
  driver->setParent(QCoreApplication::instance());
  // The steps begin once the program's event loop runs.
  QTimer::singleShot(0, driver, &UiDriver::start);
}

}  // namespace ui_driver

namespace {
void startUiDriver() { ui_driver::UiDriver::startFromEnvironment(); }
}  // namespace

// The test build of the program starts the driver with its application object.
Q_COREAPP_STARTUP_FUNCTION(startUiDriver)
