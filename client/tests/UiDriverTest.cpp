// The UI driver of the end-to-end tests on a small window: selectors, clicks, property
// expectations, alerts answered through the dialog runner, PNGs, marks and the result log; a
// step that times out records the widget tree, which never shows what a secret field holds;
// rows of item views clicked and their check boxes ticked where the style or the delegate puts
// them.

#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/PageWaits.h"
#include "client/tests/support/UiDriver/UiDriver.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;
using ui_driver::UiDriver;

namespace {

struct Window {
  Window() {
    auto* layout = new QVBoxLayout(&top);
    install = new QPushButton(QStringLiteral("&Install"), &top);
    install->setObjectName(QStringLiteral("installButton"));
    status = new QLabel(QStringLiteral("waiting"), &top);
    status->setObjectName(QStringLiteral("status"));
    secret = new QLineEdit(QStringLiteral("SECRET-TOKEN"), &top);
    secret->setEchoMode(QLineEdit::Password);
    secret->setAccessibleName(QStringLiteral("Password"));  // the drawn-page inspector reads every window
    hidden = new QPushButton(QStringLiteral("Hidden"), &top);
    hidden->hide();
    layout->addWidget(install);
    layout->addWidget(status);
    layout->addWidget(secret);
    layout->addWidget(hidden);
    QObject::connect(install, &QPushButton::clicked, [this] {
      // The click asks before it acts, as the program's alerts do.
      DialogRunner::shared().ask(
          AlertSpec{QStringLiteral("QuitConfirmTitle"), {}, {QStringLiteral("DontQuit"), QStringLiteral("Quit")}}, &top,
          [this](int answer) { status->setText(answer == 1 ? QStringLiteral("installed") : QStringLiteral("kept")); });
    });
    top.resize(300, 200);
    top.show();
  }
  QWidget top;
  QPushButton* install;
  QLabel* status;
  QLineEdit* secret;
  QPushButton* hidden;
};

QJsonObject runScript(const QJsonArray& steps, const QString& log, int timeoutMs = 5000) {
  UiDriver driver(QJsonObject{{QStringLiteral("timeoutMs"), timeoutMs}, {QStringLiteral("steps"), steps}}, log);
  driver.start();
  ostrel::test::waitUntil([&] { return driver.finished(); }, 20s);
  return QJsonDocument::fromJson(ostrel::test::readFile(log)).object();
}

TEST(UiDriver, SelectorsMatchShownWidgetsByClassNameTextAndAncestor) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  EXPECT_EQ(ui_driver::findWidget({{"text", "Install"}}), w.install);  // mnemonic left out
  EXPECT_EQ(ui_driver::findWidget({{"class", "QLabel"}, {"name", "status"}}), w.status);
  EXPECT_EQ(ui_driver::findWidget({{"class", "QAbstractButton"}, {"name", "installButton"}}), w.install);
  EXPECT_EQ(ui_driver::findWidget({{"name", "status"}, {"within", "QWidget"}}), w.status);
  EXPECT_EQ(ui_driver::findWidget({{"name", "status"}, {"within", "QDialog"}}), nullptr);
  EXPECT_EQ(ui_driver::findWidget({{"text", "Hidden"}}), nullptr) << "hidden widgets never match";
  const QString tree = ui_driver::widgetTree();
  EXPECT_TRUE(tree.contains(QStringLiteral("QPushButton #installButton \"Install\""))) << tree.toStdString();
  EXPECT_FALSE(tree.contains(QStringLiteral("SECRET"))) << tree.toStdString();
}

TEST(UiDriver, OfRowsOfOneNameTheOneShowingATextIsPicked) {
  ostrel::uitest::UiTestEnvironment env;
  QWidget top;
  auto* layout = new QVBoxLayout(&top);
  QList<QPushButton*> adds;
  for (const char* model : {"Forelan 305", "Forelan Junior"}) {
    auto* row = new QWidget(&top);
    row->setObjectName(QStringLiteral("row"));
    auto* line = new QHBoxLayout(row);
    line->addWidget(new QLabel(QString::fromLatin1(model), row));
    adds << new QPushButton(QStringLiteral("Add"), row);
    adds.last()->setObjectName(QStringLiteral("addButton"));
    line->addWidget(adds.last());
    layout->addWidget(row);
  }
  top.show();
  EXPECT_EQ(ui_driver::findWidget({{"name", "addButton"}, {"withinName", "row"}}), adds.at(0));
  EXPECT_EQ(ui_driver::findWidget({{"name", "addButton"}, {"withinName", "row"}, {"withinNameText", "Forelan Junior"}}),
            adds.at(1));
  EXPECT_EQ(ui_driver::findWidget({{"name", "addButton"}, {"withinName", "row"}, {"withinNameText", "Forelan 945"}}),
            nullptr);
}

TEST(UiDriver, RunsStepsAnswersAlertsAndWritesItsLog) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  const QString folder = QDir::home().filePath(QStringLiteral("driver"));
  QDir().mkpath(folder);
  const QJsonObject log =
      runScript({QJsonObject{{"op", "wait"}, {"name", "installButton"}}, QJsonObject{{"op", "mark"}, {"name", "ready"}},
                 QJsonObject{{"op", "click"}, {"text", "Install"}},
                 QJsonObject{{"op", "alert"}, {"textKey", "QuitConfirmTitle"}, {"button", 1}, {"file", "alert.png"}},
                 QJsonObject{{"op", "expect"}, {"name", "status"}, {"property", "text"}, {"value", "installed"}},
                 QJsonObject{{"op", "grab"}, {"file", "window.png"}, {"name", "status"}}},
                folder + QStringLiteral("/log.json"));
  EXPECT_TRUE(log.value("done").toBool());
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_EQ(log.value("steps").toArray().size(), 6);
  EXPECT_EQ(log.value("marks").toArray(), QJsonArray{"ready"});
  EXPECT_EQ(log.value("alerts").toArray(), QJsonArray{"QuitConfirmTitle"});
  EXPECT_EQ(w.status->text(), QStringLiteral("installed"));
  EXPECT_GT(QFileInfo(folder + QStringLiteral("/window.png")).size(), 0);
  // The alert answered, drawn as the program shows it.
  EXPECT_GT(QFileInfo(folder + QStringLiteral("/alert.png")).size(), 0);
}

TEST(UiDriver, AStepThatTimesOutEndsTheRunWithTheWidgetTree) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  const QString path = QDir::home().filePath(QStringLiteral("timeout.json"));
  const QJsonObject log =
      runScript({QJsonObject{{"op", "expect"}, {"name", "status"}, {"property", "text"}, {"value", "never"}},
                 QJsonObject{{"op", "mark"}, {"name", "not reached"}}},
                path, 200);
  EXPECT_TRUE(log.value("done").toBool());
  EXPECT_FALSE(log.value("ok").toBool());
  const QJsonArray steps = log.value("steps").toArray();
  ASSERT_EQ(steps.size(), 1);
  const QJsonObject failed = steps.at(0).toObject();
  EXPECT_TRUE(failed.value("error").toString().contains(QStringLiteral("text is \"waiting\"")))
      << failed.value("error").toString().toStdString();
  EXPECT_TRUE(failed.value("tree").toString().contains(QStringLiteral("#status")))
      << failed.value("tree").toString().toStdString();
  EXPECT_FALSE(failed.value("tree").toString().contains(QStringLiteral("SECRET")));
  EXPECT_TRUE(log.value("marks").toArray().isEmpty());
}

TEST(UiDriver, AnAlertOtherThanTheOneExpectedFailsTheRun) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  const QJsonObject log = runScript({QJsonObject{{"op", "click"}, {"name", "installButton"}},
                                     QJsonObject{{"op", "alert"}, {"textKey", "SomethingElse"}, {"button", 1}}},
                                    QDir::home().filePath(QStringLiteral("alert.json")));
  EXPECT_FALSE(log.value("ok").toBool());
  // The alert that was up got the default answer once the run ended.
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return w.status->text() == QLatin1String("kept"); }, 5s));
}

// An alert that comes up while another one waits is answered first and alone: the one below
// keeps waiting for its own answer (a default answer would press a button nobody pressed).
TEST(UiDriver, AnAlertAboveAnotherIsAnsweredAloneAndTheOneBelowWaitsForItsOwn) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  auto* remove = new QPushButton(QStringLiteral("Remove"), &w.top);
  remove->setObjectName(QStringLiteral("removeButton"));
  auto* removed = new QLabel(QStringLiteral("waiting"), &w.top);
  removed->setObjectName(QStringLiteral("removed"));
  w.top.layout()->addWidget(remove);
  w.top.layout()->addWidget(removed);
  QObject::connect(remove, &QPushButton::clicked, [&] {
    DialogRunner::shared().ask(
        AlertSpec{
            QStringLiteral("RemoveMusicFromDeviceTitle"), {}, {QStringLiteral("Cancel"), QStringLiteral("Remove")}},
        &w.top,
        [removed](int answer) { removed->setText(answer == 1 ? QStringLiteral("removed") : QStringLiteral("kept")); });
  });
  const QJsonObject log = runScript(
      {QJsonObject{{"op", "click"}, {"name", "installButton"}}, QJsonObject{{"op", "click"}, {"name", "removeButton"}},
       QJsonObject{{"op", "alert"}, {"textKey", "RemoveMusicFromDeviceTitle"}, {"button", 1}},
       QJsonObject{{"op", "expect"}, {"name", "removed"}, {"property", "text"}, {"value", "removed"}},
       QJsonObject{{"op", "expect"}, {"name", "status"}, {"property", "text"}, {"value", "waiting"}},
       QJsonObject{{"op", "alert"}, {"textKey", "QuitConfirmTitle"}, {"button", 1}},
       QJsonObject{{"op", "expect"}, {"name", "status"}, {"property", "text"}, {"value", "installed"}}},
      QDir::home().filePath(QStringLiteral("nested.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_EQ(log.value("alerts").toArray(), (QJsonArray{"QuitConfirmTitle", "RemoveMusicFromDeviceTitle"}));
  EXPECT_EQ(w.status->text(), QStringLiteral("installed"));
}

// An alert is found by the message its body shows: the text as drawn, or the text of its key;
// a text it does not show finds none.
TEST(UiDriver, AnAlertIsFoundByTheMessageItsBodyShows) {
  ostrel::uitest::UiTestEnvironment env;
  env.useStrings({{"QuitConfirmTitle", "Quit while the service is busy?"}, {"DodozeOstrel", "Dodoze Ostrel"}});
  Window w;
  const struct {
    const char* name;
    QJsonObject found;
    bool ok;
  } cases[] = {
      {"its message as drawn", {{"text", "Quit while the service is busy?"}}, true},
      {"the key of its message", {{"textKey", "QuitConfirmTitle"}}, true},
      {"the program's name", {{"text", "Dodoze Ostrel"}}, false},
      {"its message's key as a text", {{"text", "QuitConfirmTitle"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.status->setText(QStringLiteral("waiting"));
    QJsonObject answer{{"op", "alert"}, {"button", 1}};
    for (auto it = c.found.begin(); it != c.found.end(); ++it) answer.insert(it.key(), it.value());
    const QJsonObject log = runScript({QJsonObject{{"op", "click"}, {"name", "installButton"}}, answer},
                                      QDir::home().filePath(QStringLiteral("found.json")));
    EXPECT_EQ(log.value("ok").toBool(), c.ok) << QJsonDocument(log).toJson().toStdString();
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return w.status->text() != QLatin1String("waiting"); }, 5s));
    EXPECT_EQ(w.status->text(), c.ok ? QStringLiteral("installed") : QStringLiteral("kept"));
  }
}

// A type step replaces a line edit's text: by the text given, or by the absolute path of a path
// from the working folder (what a file chooser, which starts in a folder of its own, needs).
TEST(UiDriver, ATypeStepTypesItsTextOrTheAbsolutePathOfItsPath) {
  ostrel::uitest::UiTestEnvironment env;
  QWidget top;
  auto* field = new QLineEdit(QStringLiteral("earlier text"), &top);
  field->setObjectName(QStringLiteral("fileNameEdit"));
  field->setAccessibleName(QStringLiteral("File name"));  // the drawn-page inspector reads every window
  top.resize(300, 80);
  top.show();
  const struct {
    const char* key;
    const char* value;
    QString shown;
  } cases[] = {
      {"typed", "tools/devices/1.wav", QStringLiteral("tools/devices/1.wav")},
      {"typedPath", "tools/devices/1.wav", QDir::current().absoluteFilePath(QStringLiteral("tools/devices/1.wav"))},
      {"typedPath", "/srv/sounds/2.wav", QStringLiteral("/srv/sounds/2.wav")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    const QJsonObject log = runScript({QJsonObject{{"op", "type"}, {"name", "fileNameEdit"}, {c.key, c.value}}},
                                      QDir::home().filePath(QStringLiteral("type.json")));
    EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
    EXPECT_EQ(field->text(), c.shown);
  }
}

// A close step closes the window of the widget it names, as its title bar's close button does; a
// modal window's run ends with it.
TEST(UiDriver, ACloseStepClosesTheWindowOfItsWidget) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  QDialog dialog(&w.top);
  dialog.setObjectName(QStringLiteral("PreferencesDialog"));
  auto* note = new QLabel(QStringLiteral("General"), &dialog);
  note->setObjectName(QStringLiteral("note"));
  std::optional<int> ended;
  QTimer::singleShot(0, &dialog, [&] { ended = dialog.exec(); });
  const QJsonObject log = runScript(
      {QJsonObject{{"op", "wait"}, {"name", "note"}, {"within", "QDialog"}},
       QJsonObject{{"op", "close"}, {"name", "note"}}, QJsonObject{{"op", "waitGone"}, {"name", "PreferencesDialog"}}},
      QDir::home().filePath(QStringLiteral("close.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return ended.has_value(); }, 5s));
  EXPECT_EQ(ended.value_or(-1), QDialog::Rejected);
  EXPECT_TRUE(w.top.isVisible()) << "only the widget's own window closes";
}

// A pod at the foot of a long page is scrolled into view before it is grabbed, as the user
// scrolls to it: the page's scroll bar moves and the pod lies inside the area's viewport.
TEST(UiDriver, ARevealStepScrollsTheWidgetIntoView) {
  ostrel::uitest::UiTestEnvironment env;
  QWidget top;
  auto* layout = new QVBoxLayout(&top);
  auto* area = new QScrollArea(&top);
  area->setWidgetResizable(true);
  layout->addWidget(area);
  auto* page = new QWidget;
  auto* rows = new QVBoxLayout(page);
  for (int i = 0; i < 12; ++i) {
    auto* row = new QLabel(QStringLiteral("Row %1").arg(i), page);
    row->setMinimumHeight(60);
    rows->addWidget(row);
  }
  auto* pod = new QPushButton(QStringLiteral("Storage"), page);
  pod->setObjectName(QStringLiteral("storagePod"));
  rows->addWidget(pod);
  area->setWidget(page);
  top.resize(300, 200);
  top.show();
  ASSERT_EQ(area->verticalScrollBar()->value(), 0);
  const QJsonObject log = runScript({QJsonObject{{"op", "reveal"}, {"name", "storagePod"}}},
                                    QDir::home().filePath(QStringLiteral("reveal.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_GT(area->verticalScrollBar()->value(), 0);
  const QRect shown(pod->mapTo(area->viewport(), QPoint(0, 0)), pod->size());
  EXPECT_TRUE(area->viewport()->rect().contains(shown)) << shown.y() << " " << area->viewport()->height();
}

// A result that may read several ways is expected by its keys: a key whose text takes a value
// ("%@ files sent") matches the text with any value there.
TEST(UiDriver, AnExpectationByKeysMatchesAKeysTextWithItsValue) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  w.status->setText(localizedString(QStringLiteral("SyncCompleteFilesSent")).replace(QLatin1String("%@"), "4"));
  const QJsonObject log =
      runScript({QJsonObject{{"op", "expect"},
                             {"name", "status"},
                             {"property", "text"},
                             {"valueKeys", QJsonArray{"SyncCompleteNothingNew", "SyncCompleteFilesSent"}}}},
                QDir::home().filePath(QStringLiteral("expect-keys.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  w.status->setText(QStringLiteral("Sync Failed"));
  const QJsonObject other =
      runScript({QJsonObject{{"op", "expect"},
                             {"name", "status"},
                             {"property", "text"},
                             {"valueKeys", QJsonArray{"SyncCompleteNothingNew", "SyncCompleteFilesSent"}}}},
                QDir::home().filePath(QStringLiteral("expect-keys-other.json")), 300);
  EXPECT_FALSE(other.value("ok").toBool());
}

// "above": a progress that has moved past a value, not the page that has only just come.
TEST(UiDriver, AnExpectationAboveAValueWaitsForTheValueToPassIt) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  auto* bar = new QProgressBar(&w.top);
  bar->setObjectName(QStringLiteral("progress"));
  bar->setRange(0, 1000);
  bar->setValue(0);
  bar->setAccessibleName(QStringLiteral("Progress"));
  w.top.layout()->addWidget(bar);
  bar->show();
  const QJsonArray steps{QJsonObject{{"op", "expect"}, {"name", "progress"}, {"property", "value"}, {"above", 0}}};
  const QJsonObject still = runScript(steps, QDir::home().filePath(QStringLiteral("expect-above-still.json")), 300);
  EXPECT_FALSE(still.value("ok").toBool());
  bar->setValue(250);
  const QJsonObject moved = runScript(steps, QDir::home().filePath(QStringLiteral("expect-above-moved.json")));
  EXPECT_TRUE(moved.value("ok").toBool()) << QJsonDocument(moved).toJson().toStdString();
}

// A result banner behind a banner of a type that wins (the new-device banner) is awaited by
// closing the one in front, as the user does, once: the result is not closed in turn while the
// view still shows the banner just closed. A banner of another key is left alone.
TEST(UiDriver, ABannerStepClosesTheBannersInFrontOfTheOneAwaited) {
  ostrel::uitest::UiTestEnvironment env;
  QWidget top;
  auto* layout = new QVBoxLayout(&top);
  auto* banners = new NotificationViewController(&top);
  layout->addWidget(banners);
  top.resize(600, 120);
  top.show();
  const QString found = localizedString(QStringLiteral("NewDeviceFoundBannerText"));
  const QString complete = localizedString(QStringLiteral("SetupComplete"));
  // The wizard's banner is the device's; the new-device banner is global and wins.
  banners->setFilterUnitID(3001);
  banners->postNotification(PageNotification::notificationForDevice(3001, complete, 3, kBannerDisplaySuccess));
  banners->postNotification(PageNotification::notificationWithDisplayText(found, 2, kBannerDisplayInformation));
  const QJsonObject log = runScript(
      {QJsonObject{
          {"op", "banner"}, {"textKey", "SetupComplete"}, {"dismiss", QJsonArray{"NewDeviceFoundBannerText"}}}},
      QDir::home().filePath(QStringLiteral("banner.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  ASSERT_TRUE(banners->currentNotification());
  EXPECT_EQ(banners->currentNotification()->displayText(), complete);

  banners->postNotification(PageNotification::notificationWithDisplayText(found, 2, kBannerDisplayInformation));
  auto* field = banners->findChild<QLabel*>(QStringLiteral("textField"));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return field && field->text() == found; }));
  const QJsonObject kept =
      runScript({QJsonObject{{"op", "banner"}, {"textKey", "SetupComplete"}, {"dismiss", QJsonArray{"SyncComplete"}}}},
                QDir::home().filePath(QStringLiteral("banner-kept.json")), 1000);
  EXPECT_FALSE(kept.value("ok").toBool());
  ASSERT_TRUE(banners->currentNotification());
  EXPECT_EQ(banners->currentNotification()->displayText(), found);
}

// The banner bar shows a change of its banner a moment after it: a grab that comes just after a
// page posted or dismissed its banner shows the window as the user then sees it, the banner in
// or out.
TEST(UiDriver, ABannerPostedOrDismissedJustBeforeTheGrabIsInTheShotAsShown) {
  ostrel::uitest::UiTestEnvironment env;
  QWidget top;
  auto* layout = new QVBoxLayout(&top);
  auto* banners = new NotificationViewController(&top);
  layout->addWidget(banners);
  auto* page = new QLabel(QStringLiteral("Restart"), &top);
  page->setObjectName(QStringLiteral("page"));
  layout->addWidget(page);
  top.resize(600, 160);
  top.show();
  banners->setFilterUnitID(3001);
  const auto banner = PageNotification::notificationForDevice(3001, localizedString(QStringLiteral("SetupComplete")), 3,
                                                              kBannerDisplayWarning);
  for (const bool posted : {true, false}) {
    SCOPED_TRACE(posted ? "posted" : "dismissed");
    if (posted) banners->postNotification(banner);
    else banners->dismissNotification(banner);
    const QString shot = QDir::home().filePath(QStringLiteral("banner-%1.png").arg(posted));
    const QJsonObject log = runScript({QJsonObject{{"op", "grab"}, {"file", shot}, {"name", "page"}}},
                                      QDir::home().filePath(QStringLiteral("banner-grab.json")), 5000);
    ASSERT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
    EXPECT_EQ(banners->displayedNotification() == banner, posted) << "grabbed before the bar showed the change";
  }
}

// A busy bar's animation never ends: a window showing one (a backup's progress window) is
// grabbed while it runs, not waited on until the window is gone.
TEST(UiDriver, AWindowWithABusyBarIsGrabbedWhileItRuns) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  QDialog dialog(&w.top);
  dialog.setObjectName(QStringLiteral("BusyDialog"));
  dialog.setWindowTitle(QStringLiteral("Backing Up"));
  auto* bar = new QProgressBar(&dialog);
  bar->setObjectName(QStringLiteral("busyBar"));
  bar->setRange(0, 0);
  bar->setGeometry(10, 10, 200, 20);
  dialog.resize(240, 60);
  dialog.show();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !dialog.findChildren<QAbstractAnimation*>().isEmpty(); }))
      << "the style gives the busy bar no animation: the case shows nothing";
  const QString shot = QDir::home().filePath(QStringLiteral("busy.png"));
  const QJsonObject log = runScript({QJsonObject{{"op", "grab"}, {"file", shot}, {"name", "busyBar"}}},
                                    QDir::home().filePath(QStringLiteral("busy.json")), 3000);
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_TRUE(QFileInfo::exists(shot));
}

// A label given a longer text asks its layout for room, which the layout gives at the next pass
// of the event loop, before the window is drawn again. A grab that comes between the two (the
// text changed by a callback served just before the driver's tick) shows the page as the user
// sees it, with the label grown, not cut to its old width.
TEST(UiDriver, ALabelWhoseTextGrewJustBeforeTheGrabIsGrabbedAtItsNewSize) {
  ostrel::uitest::UiTestEnvironment env;
  QWidget top;
  auto* row = new QHBoxLayout(&top);
  auto* state = new QLabel(QStringLiteral("Connected"), &top);
  state->setObjectName(QStringLiteral("connectionStatus"));
  row->addWidget(state);
  row->addStretch();
  top.resize(400, 40);
  top.show();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return state->width() == state->sizeHint().width(); }));

  // Ticks of the driver (its timer's interval is its own): the second one of the grab step is the
  // one that grabs when nothing moved since the first.
  struct BeforeTicks : QObject {
    QLabel* label = nullptr;
    int ticks = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      const auto* timer = qobject_cast<QTimer*>(watched);
      if (event->type() == QEvent::Timer && timer && timer->interval() == 20 && ++ticks == 2)
        label->setText(QStringLiteral("Not connected"));
      return false;
    }
  } beforeTicks;
  beforeTicks.label = state;
  qApp->installEventFilter(&beforeTicks);
  const QString shot = QDir::home().filePath(QStringLiteral("status.png"));
  const QJsonObject log = runScript({QJsonObject{{"op", "grab"}, {"file", shot}, {"name", "connectionStatus"}}},
                                    QDir::home().filePath(QStringLiteral("status.json")), 3000);
  qApp->removeEventFilter(&beforeTicks);
  ASSERT_GE(beforeTicks.ticks, 2);
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_EQ(log.value("findings").toArray(), QJsonArray()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_EQ(state->width(), state->sizeHint().width());
}

// A window is grabbed as the user ends up seeing it: not while an animation of it still runs (a
// step indicator's line on its way to the next step, which then takes its mark), also in a window
// other than the main one.
TEST(UiDriver, AWindowIsGrabbedOnceItsAnimationsHaveEnded) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  QDialog dialog(&w.top);
  dialog.setObjectName(QStringLiteral("ReceiptDialog"));
  dialog.setWindowTitle(QStringLiteral("Receipt"));
  auto* step = new QLabel(QStringLiteral("Checking out"), &dialog);
  step->setObjectName(QStringLiteral("step"));
  step->setGeometry(10, 10, 120, 20);
  dialog.resize(240, 80);
  dialog.show();
  const QString shot = QDir::home().filePath(QStringLiteral("receipt.png"));
  auto* line = new QPropertyAnimation(step, "maximumWidth", &dialog);
  line->setDuration(1500);
  line->setStartValue(120);
  line->setEndValue(121);
  std::optional<bool> grabbedBefore;
  QObject::connect(line, &QPropertyAnimation::finished, step, [&] {
    grabbedBefore = QFileInfo::exists(shot);
    step->setText(QStringLiteral("Receipt"));
  });
  line->start();
  const QJsonObject log = runScript({QJsonObject{{"op", "grab"}, {"file", shot}, {"name", "step"}}},
                                    QDir::home().filePath(QStringLiteral("animation.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return grabbedBefore.has_value(); }, 10s));
  EXPECT_FALSE(*grabbedBefore) << "grabbed while the animation ran";
  EXPECT_TRUE(QFileInfo::exists(shot));
}

// A page's animations have ended once those that end have: a busy bar, once painted, runs the
// style's endless animation for as long as it shows, and a test waiting on the page must not wait
// for that one (it then failed whenever the bar was painted before the wait looked).
TEST(PageWaits, AnimationsEndWhileABusyBarShows) {
  ostrel::uitest::UiTestEnvironment env;
  QWidget page;
  auto* bar = new QProgressBar(&page);
  bar->setRange(0, 0);
  bar->setGeometry(10, 10, 200, 16);
  auto* label = new QLabel(QStringLiteral("Preparing"), &page);
  label->setGeometry(10, 40, 200, 20);
  page.resize(240, 80);
  page.show();
  (void)page.grab();  // the bar painted
  auto* slide = new QPropertyAnimation(label, "maximumWidth", &page);
  slide->setDuration(200);
  slide->setStartValue(200);
  slide->setEndValue(201);
  slide->start();
  EXPECT_TRUE(ostrel::uitest::animationsEnded(&page));
  EXPECT_EQ(slide->state(), QAbstractAnimation::Stopped) << "the animation that ends was waited on";
}

// A list whose last row pictures are still on their way (a store's list: three pictures are read
// at once, the rest after them) is grabbed once every picture has arrived or failed, not with a
// row still blank beside siblings that show theirs.
TEST(UiDriver, AWindowIsGrabbedOnceItsPicturesHaveArrived) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QPointer<QTcpSocket> asked;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { asked = server.nextPendingConnection(); });
  auto* loader = new CoveragePreviewLoader({}, &w.top);
  bool idle = false;
  QObject::connect(loader, &CoveragePreviewLoader::idle, [&] { idle = true; });
  loader->load(0, QUrl(QStringLiteral("http://127.0.0.1:%1/row.png").arg(server.serverPort())));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !asked.isNull(); }));
  const QString shot = QDir::home().filePath(QStringLiteral("pictures.png"));
  const QJsonArray grab{QJsonObject{{"op", "grab"}, {"file", shot}, {"name", "status"}}};
  const QJsonObject waiting = runScript(grab, QDir::home().filePath(QStringLiteral("pictures-1.json")), 1000);
  EXPECT_FALSE(waiting.value("ok").toBool()) << "grabbed while a picture was still on its way";
  EXPECT_FALSE(QFileInfo::exists(shot));
  EXPECT_TRUE(QJsonDocument(waiting).toJson().contains("a picture of the window is still loading"))
      << QJsonDocument(waiting).toJson().toStdString();
  asked->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  asked->disconnectFromHost();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return idle; }));
  const QJsonObject done = runScript(grab, QDir::home().filePath(QStringLiteral("pictures-2.json")));
  EXPECT_TRUE(done.value("ok").toBool()) << QJsonDocument(done).toJson().toStdString();
  EXPECT_TRUE(QFileInfo::exists(shot));
}

// A trigger's standing answers hold for the alerts its action brings up, also once the run's
// last step has run (the quit's question while the service still runs an operation): without
// them such an alert gets the default button.
TEST(UiDriver, ATriggersStandingAnswerAnswersAnAlertThatComesAfterTheLastStep) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  auto* action = new QAction(&w.top);
  action->setObjectName(QStringLiteral("MenuItemQuit"));
  QObject::connect(action, &QAction::triggered, w.install, &QPushButton::click);
  w.top.addAction(action);
  for (const bool standing : {false, true}) {
    SCOPED_TRACE(standing ? "with the standing answer" : "without");
    w.status->setText(QStringLiteral("waiting"));
    QJsonObject trigger{{"op", "trigger"}, {"action", "MenuItemQuit"}};
    if (standing) trigger.insert("answers", QJsonObject{{"QuitConfirmTitle", 1}});
    const QJsonObject log = runScript({trigger}, QDir::home().filePath(QStringLiteral("standing.json")));
    EXPECT_TRUE(log.value("ok").toBool());
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return w.status->text() != QLatin1String("waiting"); }, 5s));
    EXPECT_EQ(w.status->text(), standing ? QStringLiteral("installed") : QStringLiteral("kept"));
  }
}

// Draws each row's check box itself, at the right end of the row, and ticks it on a click there
// only (as the music page's outline does).
class OwnBoxDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  Q_INVOKABLE QRect checkBoxRect(const QRect& row) const {
    return QRect(row.right() - 24, row.center().y() - 8, 16, 16);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->drawText(option.rect, index.data().toString());
    painter->drawRect(checkBoxRect(option.rect));
  }
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    if (!checkBoxRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) return false;
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  }
};

// An outline of two groups, the first opened: its rows can be ticked, the group's own can not.
struct Outline {
  explicit Outline(bool ownBoxes) {
    auto* layout = new QVBoxLayout(&top);
    view = new QTreeView(&top);
    view->setObjectName(QStringLiteral("outline"));
    view->setHeaderHidden(true);
    if (ownBoxes) view->setItemDelegate(new OwnBoxDelegate(view));
    for (const char* group : {"Low Tide", "Spring Tide"}) {
      auto* item = new QStandardItem(QString::fromLatin1(group));
      item->setEditable(false);
      for (const char* song : {"Drift", "Undertow"}) {
        auto* child =
            new QStandardItem(QString::fromLatin1(song) + (group[0] == 'S' ? QStringLiteral(" II") : QString()));
        child->setCheckable(true);
        child->setEditable(false);
        item->appendRow(child);
      }
      model.appendRow(item);
    }
    view->setModel(&model);
    view->expand(model.index(0, 0));
    QObject::connect(view, &QAbstractItemView::clicked,
                     [this](const QModelIndex& index) { clicked << index.data().toString(); });
    layout->addWidget(view);
    top.resize(320, 240);
    top.show();
  }
  Qt::CheckState stateOf(const QString& row) const {
    return model.findItems(row, Qt::MatchExactly | Qt::MatchRecursive).value(0)->checkState();
  }
  QWidget top;
  QStandardItemModel model;
  QTreeView* view;
  QStringList clicked;
};

QJsonObject onOutline(QJsonObject step) {
  step.insert(QStringLiteral("name"), QStringLiteral("outline"));
  return step;
}

TEST(UiDriver, RowsAreClickedAndTheirBoxesTickedWhereTheStyleOrTheDelegateDrawsThem) {
  ostrel::uitest::UiTestEnvironment env;
  for (const bool ownBoxes : {false, true}) {
    SCOPED_TRACE(ownBoxes ? "boxes the delegate draws" : "boxes the style draws");
    Outline outline(ownBoxes);
    const QJsonObject log = runScript(
        {onOutline({{"op", "clickRow"}, {"row", "Low Tide"}}), onOutline({{"op", "tick"}, {"row", "Undertow"}}),
         // Ticked already: no click, which would take the tick off again.
         onOutline({{"op", "tick"}, {"row", "Undertow"}}), onOutline({{"op", "tick"}, {"row", "Drift"}}),
         onOutline({{"op", "tick"}, {"row", "Drift"}, {"checked", false}})},
        QDir::home().filePath(QStringLiteral("rows.json")));
    EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
    // One click a change: none for the row that showed the state asked already.
    EXPECT_EQ(outline.clicked.join(QLatin1Char(',')).toStdString(), "Low Tide,Undertow,Drift,Drift");
    EXPECT_EQ(outline.stateOf(QStringLiteral("Undertow")), Qt::Checked);
    EXPECT_EQ(outline.stateOf(QStringLiteral("Drift")), Qt::Unchecked);
  }
}

TEST(UiDriver, ARowOfAClosedGroupOrWithoutABoxIsNeverClicked) {
  ostrel::uitest::UiTestEnvironment env;
  Outline outline(false);
  const struct {
    QJsonObject step;
    const char* error;
  } cases[] = {
      {onOutline({{"op", "tick"}, {"row", "Drift II"}}), "the view shows no row \"Drift II\""},
      {onOutline({{"op", "clickRow"}, {"row", "Drift II"}}), "the view shows no row \"Drift II\""},
      {onOutline({{"op", "tick"}, {"row", "Spring Tide"}}), "the row \"Spring Tide\" has no check box"},
      {{{"op", "tick"}, {"name", "nothing"}, {"row", "Drift"}}, "no enabled item view matches"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const QJsonObject log = runScript({c.step}, QDir::home().filePath(QStringLiteral("closed.json")), 200);
    EXPECT_FALSE(log.value("ok").toBool());
    EXPECT_TRUE(
        log.value("steps").toArray().at(0).toObject().value("error").toString().contains(QString::fromLatin1(c.error)))
        << QJsonDocument(log).toJson().toStdString();
  }
  EXPECT_TRUE(outline.clicked.isEmpty());
  EXPECT_EQ(outline.stateOf(QStringLiteral("Drift II")), Qt::Unchecked);
}

// A window worked by keys: a field, a button with a mnemonic, a check box and a second button.
struct KeyWindow {
  KeyWindow() {
    auto* layout = new QVBoxLayout(&top);
    field = new QLineEdit(&top);
    field->setObjectName(QStringLiteral("emailField"));
    field->setAccessibleName(QStringLiteral("Email"));  // the drawn-page inspector reads every window
    send = new QPushButton(QStringLiteral("&Send"), &top);
    send->setObjectName(QStringLiteral("sendButton"));
    box = new QCheckBox(QStringLiteral("Remember me"), &top);
    box->setObjectName(QStringLiteral("rememberBox"));
    box->setAccessibleName(QStringLiteral("Remember"));
    later = new QPushButton(QStringLiteral("Later"), &top);
    later->setObjectName(QStringLiteral("laterButton"));
    for (QWidget* w : std::initializer_list<QWidget*>{field, send, box, later}) layout->addWidget(w);
    QObject::connect(send, &QPushButton::clicked, [this] { sent += 1; });
    top.resize(300, 200);
    top.show();
    top.activateWindow();
    ostrel::test::waitUntil([this] { return QApplication::activeWindow() == &top; }, 5s);
  }
  QWidget top;
  QLineEdit* field;
  QPushButton* send;
  QCheckBox* box;
  QPushButton* later;
  int sent = 0;
};

// A key goes to the widget that has the focus, as the desktop sends it: Tab and Shift+Tab move
// the focus, Space presses the focused control, Alt and a button's mnemonic letter press that
// button wherever the focus is; with "until" the key is pressed until the focus is where asked,
// and a widget it never reaches fails the step; a key of no name fails at once.
TEST(UiDriver, AKeyStepPressesTheKeyOnTheWidgetThatHasTheFocus) {
  ostrel::uitest::UiTestEnvironment env;
  KeyWindow w;
  const struct {
    const char* name;
    const char* startOn;
    QJsonObject step;
    bool ok;
    const char* focusedAfter;
    int sent;
    bool ticked;
  } cases[] = {
      {"Tab goes to the next control", "emailField", {{"op", "key"}, {"key", "Tab"}}, true, "sendButton", 0, false},
      {"Shift+Tab goes back", "rememberBox", {{"op", "key"}, {"key", "Shift+Tab"}}, true, "sendButton", 0, false},
      {"Space presses the focused button",
       "sendButton",
       {{"op", "key"}, {"key", "Space"}},
       true,
       "sendButton",
       1,
       false},
      {"Space ticks the focused box", "rememberBox", {{"op", "key"}, {"key", "Space"}}, true, "rememberBox", 0, true},
      {"the mnemonic presses its button",
       "laterButton",
       {{"op", "key"}, {"key", "Alt+S"}},
       true,
       "laterButton",
       1,
       false},
      {"Tab until the focus is on a control",
       "emailField",
       {{"op", "key"}, {"key", "Tab"}, {"until", QJsonObject{{"name", "laterButton"}}}},
       true,
       "laterButton",
       0,
       false},
      {"until where the focus is already: no key",
       "rememberBox",
       {{"op", "key"}, {"key", "Space"}, {"until", QJsonObject{{"class", "QCheckBox"}}}},
       true,
       "rememberBox",
       0,
       false},
      {"until a widget Tab never reaches",
       "emailField",
       {{"op", "key"}, {"key", "Tab"}, {"until", QJsonObject{{"name", "nowhere"}}}, {"most", 6}},
       false,
       nullptr,
       0,
       false},
      {"a key of no name", "emailField", {{"op", "key"}, {"key", "Tabb"}}, false, "emailField", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.sent = 0;
    w.box->setChecked(false);
    w.top.findChild<QWidget*>(QString::fromLatin1(c.startOn))->setFocus();
    const QJsonObject log = runScript({c.step}, QDir::home().filePath(QStringLiteral("key.json")), 2000);
    EXPECT_EQ(log.value("ok").toBool(), c.ok) << QJsonDocument(log).toJson().toStdString();
    if (c.focusedAfter) {
      ASSERT_TRUE(QApplication::focusWidget());
      EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focusedAfter);
    }
    // A mnemonic clicks its button as the button shows the press, a moment after the key.
    if (c.sent > 0) ostrel::test::waitUntil([&] { return w.sent == c.sent; }, 5s);
    EXPECT_EQ(w.sent, c.sent);
    EXPECT_EQ(w.box->isChecked(), c.ticked);
  }
}

// A key pressed while no window is active (the one in front just closed) goes to the program's
// window, made active first as the desktop makes the window in front active.
TEST(UiDriver, AKeyWithNoWindowActiveGoesToTheWindowInFront) {
  ostrel::uitest::UiTestEnvironment env;
  QMainWindow main;
  auto* central = new QWidget(&main);
  auto* layout = new QVBoxLayout(central);
  auto* first = new QPushButton(QStringLiteral("First"), central);
  first->setObjectName(QStringLiteral("firstButton"));
  auto* second = new QPushButton(QStringLiteral("Second"), central);
  second->setObjectName(QStringLiteral("secondButton"));
  layout->addWidget(first);
  layout->addWidget(second);
  main.setCentralWidget(central);
  main.resize(300, 200);
  main.show();
  first->setFocus();
  {
    QWidget front;
    front.resize(100, 100);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return QApplication::activeWindow() == &front; }, 5s));
  }
  ASSERT_TRUE(ostrel::test::waitUntil([] { return QApplication::activeWindow() == nullptr; }, 5s));
  const QJsonObject log =
      runScript({QJsonObject{{"op", "key"}, {"key", "Tab"}}, QJsonObject{{"op", "focus"}, {"name", "secondButton"}}},
                QDir::home().filePath(QStringLiteral("front.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_EQ(QApplication::activeWindow(), &main);
}

// A focus step waits for the focus on a widget its selector matches; one that never comes there
// fails with where the focus is.
TEST(UiDriver, AFocusStepExpectsTheFocusOnAWidget) {
  ostrel::uitest::UiTestEnvironment env;
  KeyWindow w;
  w.box->setFocus();
  const struct {
    QJsonObject step;
    bool ok;
  } cases[] = {
      {{{"op", "focus"}, {"name", "rememberBox"}}, true},
      {{{"op", "focus"}, {"class", "QCheckBox"}, {"text", "Remember me"}}, true},
      {{{"op", "focus"}, {"class", "QAbstractButton"}, {"within", "QWidget"}}, true},
      {{{"op", "focus"}, {"accessibleName", "Remember"}}, true},
      {{{"op", "focus"}, {"name", "emailField"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.step).toJson().toStdString());
    const QJsonObject log = runScript({c.step}, QDir::home().filePath(QStringLiteral("focus.json")), 200);
    EXPECT_EQ(log.value("ok").toBool(), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(log.value("steps").toArray().at(0).toObject().value("error").toString().contains(
          QStringLiteral("the focus is on QCheckBox #rememberBox")))
          << QJsonDocument(log).toJson().toStdString();
    }
  }
}

// Return in a dialog presses its default button, and the dialog's modal run goes on beside the
// walk's next steps.
TEST(UiDriver, ReturnInADialogPressesItsDefaultButton) {
  ostrel::uitest::UiTestEnvironment env;
  Window w;
  QDialog dialog(&w.top);
  auto* layout = new QVBoxLayout(&dialog);
  auto* name = new QLineEdit(&dialog);
  name->setObjectName(QStringLiteral("nameField"));
  name->setAccessibleName(QStringLiteral("Name"));
  auto* next = new QPushButton(QStringLiteral("Next"), &dialog);
  next->setDefault(true);
  layout->addWidget(name);
  layout->addWidget(next);
  QObject::connect(next, &QPushButton::clicked, &dialog, &QDialog::accept);
  std::optional<int> ended;
  QTimer::singleShot(0, &dialog, [&] { ended = dialog.exec(); });
  const QJsonObject log =
      runScript({QJsonObject{{"op", "focus"}, {"name", "nameField"}}, QJsonObject{{"op", "key"}, {"key", "Return"}},
                 QJsonObject{{"op", "waitGone"}, {"name", "nameField"}}},
                QDir::home().filePath(QStringLiteral("return.json")));
  EXPECT_TRUE(log.value("ok").toBool()) << QJsonDocument(log).toJson().toStdString();
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return ended.has_value(); }, 5s));
  EXPECT_EQ(ended.value_or(-1), QDialog::Accepted);
}

// The alert shown takes the key as the program draws it: Return gives its default answer,
// Escape its declining one; Escape on an alert with no declining button presses none of them and
// leaves it unanswered (the run ends, and the alert gets its default answer).
TEST(UiDriver, AKeyOnAnAlertAnswersItByTheButtonTheKeyPresses) {
  ostrel::uitest::UiTestEnvironment env;
  const struct {
    QStringList buttons;
    const char* key;
    const char* alert;  // the message key the step waits for; null: none
    bool ok;
    int answer;
  } cases[] = {
      {{QStringLiteral("Quit"), QStringLiteral("Cancel")}, "Return", nullptr, true, 0},
      {{QStringLiteral("Quit"), QStringLiteral("Cancel")}, "Escape", nullptr, true, 1},
      {{QStringLiteral("Quit"), QStringLiteral("OkButton")}, "Escape", nullptr, false, 0},
      {{QStringLiteral("Quit"), QStringLiteral("Cancel")}, "Escape", "QuitConfirmTitle", true, 1},
      // Another alert than the one the step waits for is left alone.
      {{QStringLiteral("Quit"), QStringLiteral("Cancel")}, "Escape", "SomethingElse", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " on " + c.buttons.join(QLatin1Char(',')).toStdString());
    QMainWindow top;
    auto* ask = new QPushButton(QStringLiteral("Ask"), &top);
    ask->setObjectName(QStringLiteral("askButton"));
    top.setCentralWidget(ask);
    std::optional<int> answer;
    QObject::connect(ask, &QPushButton::clicked, [&] {
      DialogRunner::shared().ask(AlertSpec{QStringLiteral("QuitConfirmTitle"), {}, c.buttons}, &top,
                                 [&answer](int button) { answer = button; });
    });
    top.show();
    QJsonObject press{{"op", "key"}, {"key", c.key}};
    if (c.alert) press.insert(QStringLiteral("alert"), QString::fromLatin1(c.alert));
    // The key after the answer goes to the window once the alert has closed, never to the alert.
    const QJsonObject log = runScript(
        {QJsonObject{{"op", "click"}, {"name", "askButton"}}, press, QJsonObject{{"op", "key"}, {"key", "Tab"}}},
        QDir::home().filePath(QStringLiteral("alert-key.json")), 1000);
    EXPECT_EQ(log.value("ok").toBool(), c.ok) << QJsonDocument(log).toJson().toStdString();
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return answer.has_value(); }, 5s));
    EXPECT_EQ(answer.value_or(-1), c.answer);
  }
}

}  // namespace

#include "UiDriverTest.moc"
