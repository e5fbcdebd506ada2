// The web-form settings window against the simulator's store website and the fake service: the
// device's values sent with the form request (none when the file cannot be read), the form shown
// in the web engine, Save through the form's own script and the store's conversion, the written
// file and the 8,192-byte limit, a failed save that keeps the window, closing that drops a
// pending write, the device going away, and where the web view may go. Drawn for the reviewer.

#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/SheetAttachment.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/WatchAppTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/OperationPageTest.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "client/tests/support/WebPageFonts.h"
#include "core/IPC/SharedRecords.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/hunting/HuntingRecords.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 3000000001u;
const QString kApp = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");

using watch_app_test::appIcon;
using watch_app_test::settingsFile;

class AppSettingsWindowTest : public ostrel::uitest::OperationPageTest {
 protected:
  void SetUp() override {
    OperationPageTest::SetUp();
    banners.setFilterUnitID(kUnit);  // the opening page shows this device's banners
  }
  quint64 typeOf(const QByteArray& selector) const override {
    return selector.startsWith("startRead") ? kOperationTypeFileRead : kOperationTypeFileWrite;
  }

  static std::shared_ptr<const ClientDevice> watch() {
    const DataTypeContainer settings = watch_app_test::settingsLocation();
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.model = QStringLiteral("Forelan 955");
    f.softwarePartNumber = QStringLiteral("006-B3113-00");
    f.connected = true;
    f.nameToDataTypes = {{settings.name(), settings}};
    return std::make_shared<const ClientDevice>(f);
  }

  std::unique_ptr<AppSettingsWindowController> open() {
    const StoreApp app(kApp, QStringLiteral("Trail Timer"), kZantrioAppTypeApplication, false,
                       QStringLiteral("TRAILTMR.PRG"), 12, 4096, false);
    auto window = std::make_unique<AppSettingsWindowController>(fake, &banners, app, QStringLiteral("Trail Timer"),
                                                                appIcon(), watch(), nullptr, QStringLiteral("en_GB"));
    window->show();
    return window;
  }

  void answerRead(const std::optional<QByteArray>& file) {
    const std::optional<OperationToken> read = lastTokenOf("startReadFile:forDevice:");
    ASSERT_TRUE(read);
    const ProgressInfo info = file ? ProgressInfo{.response = *file} : ProgressInfo{};
    fake.fire([&](IPCClientListener& l) {
      l.updateStateChanged(ostrel::uitest::operationProgress(*read, file ? kPhaseSucceeded : kPhaseFailed, 0, info),
                           kUnit);
    });
  }

  // The form request's body.
  QByteArray formRequestBody() const {
    for (const auto& request : received())
      if (request.path.endsWith("/edit")) return request.body;
    return {};
  }

  std::optional<QByteArray> written() const { return watch_app_test::writtenSettingsFile(fake); }

  // The form's script answers a settings object whose file (the simulator's "SET\0" and the
  // JSON) is `fileSize` bytes.
  static void answerOfFileSize(AppSettingsWindowController& window, int fileSize) {
    const int filler = fileSize - 4 - 8;  // {"k":"..."}
    runInForm(
        window,
        QStringLiteral("handleFormSubmit = function() { return JSON.stringify({k: 'x'.repeat(%1)}); }").arg(filler));
  }
  // Runs the script in the window's form and waits until the engine has run it.
  static void runInForm(AppSettingsWindowController& window, const QString& script) {
    auto* view = qobject_cast<QWebEngineView*>(window.webView());
    ASSERT_TRUE(view);
    const auto ran = std::make_shared<bool>(false);
    view->page()->runJavaScript(script, [ran](const QVariant&) { *ran = true; });
    ASSERT_TRUE(waitUntil([&] { return *ran; }));
  }

  ostrel::uitest::ProgramBannerBar banners;
};

TEST_F(AppSettingsWindowTest, TheFormComesWithTheDevicesValues) {
  env.useShippedStrings();
  auto window = open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Trail Timer ") + localizedString(QStringLiteral("Settings")));
  EXPECT_TRUE(window->isLoading());
  EXPECT_FALSE(window->saveButton()->isEnabled());
  EXPECT_EQ(QString::fromLatin1(fake.calls().last().selector), "startReadFile:forDevice:");
  answerRead(settingsFile(zts::Dictionary{{"runnerName", "Kim"}, {"lapMetres", zts::Number::int64(400)}}));
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(window->saveButton()->isEnabled());
  EXPECT_EQ(window->settingsData().value_or(QByteArray()), R"({"lapMetres":400,"runnerName":"Kim"})");
  EXPECT_TRUE(formRequestBody().contains("\"runnerName\":\"Kim\""));
  EXPECT_TRUE(ostrel::uitest::webPagesDrawn(window.get()));
  // The form names no font: it is drawn in the program's, not in the engine's serif default.
  const auto widths =
      ostrel::uitest::bodyAndProgramFontWidths(qobject_cast<QWebEngineView*>(window->webView())->page());
  ASSERT_TRUE(widths);
  EXPECT_EQ(widths->first, widths->second);
  ostrel::uitest::saveSnapshot(window.get(), QStringLiteral("watch-app-web-settings-Forelan955"));
}

// The form takes the focus when it comes; the screen reader names that stop (the form has no
// title of its own): the window's title, not an unnamed pane.
TEST_F(AppSettingsWindowTest, TheFocusedFormIsNamedForTheScreenReader) {
  env.useShippedStrings();
  auto window = open();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  answerRead(settingsFile(zts::Dictionary{{"runnerName", "Kim"}}));
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
  auto* view = qobject_cast<QWebEngineView*>(window->webView());
  ASSERT_TRUE(view && view->focusProxy());
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view->focusProxy(); }, std::chrono::seconds(10)));
  for (QWidget* stop : {static_cast<QWidget*>(view), view->focusProxy()}) {
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(stop);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text(QAccessible::Name), window->windowTitle()) << stop->metaObject()->className();
  }
}

TEST_F(AppSettingsWindowTest, WithoutAFileTheFormComesWithoutValues) {
  auto window = open();
  answerRead(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
  EXPECT_FALSE(window->settingsData());
  EXPECT_EQ(formRequestBody(), "{}");
}

// Opened as the app rows open it, over the main window, the window is a dialog of that window
// (no taskbar entry of its own), and the web engine's form inside it makes no window either.
TEST_F(AppSettingsWindowTest, OverTheMainWindowItAndItsFormMakeNoWindowOfTheirOwn) {
  QWidget main;
  main.setObjectName(QStringLiteral("MainWindow"));
  setProgramWindow(&main);
  main.setWindowTitle(QStringLiteral("Dodoze Ostrel"));
  main.resize(900, 700);
  main.show();
  auto* page = new QWidget(&main);
  const StoreApp app(kApp, QStringLiteral("Trail Timer"), kZantrioAppTypeApplication, false,
                     QStringLiteral("TRAILTMR.PRG"), 12, 4096, false);
  auto* window = new AppSettingsWindowController(fake, &banners, app, QStringLiteral("Trail Timer"), appIcon(), watch(),
                                                 nullptr, QStringLiteral("en_GB"));
  QtDialogRunner().beginSheet(window, page, [window](int) { window->deleteLater(); });
  answerRead(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(ostrel::uitest::webPagesDrawn(window));
  EXPECT_EQ(window->parentWidget(), &main);
  EXPECT_EQ(window->windowType(), Qt::Dialog);
  ASSERT_TRUE(window->windowHandle());
  EXPECT_EQ(window->windowHandle()->transientParent(), main.windowHandle());
  QStringList shown;
  for (QWindow* top : QGuiApplication::topLevelWindows())
    if (top->isVisible() && top != main.windowHandle() && top != window->windowHandle())
      shown << top->objectName() + QLatin1Char(' ') + top->title();
  EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(", ")).toStdString();
  window->cancelButtonPressed();
}

TEST_F(AppSettingsWindowTest, SaveWritesUpTo8192BytesAndRefusesMore) {
  for (const int size : {8192, 8193}) {
    SCOPED_TRACE(size);
    fake.clearCalls();
    tokens.clear();
    banners.dismissAllNotificationsForDevice(kUnit);
    auto window = open();
    answerRead(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
    answerOfFileSize(*window, size);
    window->saveButtonPressed();
    EXPECT_FALSE(window->saveButton()->isEnabled()) << "one save at a time";
    if (size == 8192) {
      ASSERT_TRUE(waitUntil([&] { return written().has_value(); }, std::chrono::seconds(20)));
      EXPECT_EQ(written()->size(), 8192);
      fake.fire([&](IPCClientListener& l) {
        l.updateStateChanged(
            ostrel::uitest::operationProgress(*lastTokenOf("startWriteHuntingFiles:"), kPhaseSucceeded), kUnit);
      });
      EXPECT_EQ(window->closedWith(), AppSettingsWindowController::kSaved);
      ASSERT_TRUE(waitUntil([&] { return banners.currentNotification() != nullptr; }));
      EXPECT_EQ(banners.currentNotification()->displayText(), "ChangesSaved");
    } else {
      ASSERT_TRUE(waitUntil([&] { return window->isClosed(); }, std::chrono::seconds(20)));
      EXPECT_EQ(window->closedWith(), AppSettingsWindowController::kTooMuchData);
      EXPECT_FALSE(written());
      ASSERT_TRUE(waitUntil([&] { return banners.currentNotification() != nullptr; }));
      EXPECT_EQ(banners.currentNotification()->displayText(), "AppSettingsSaveErrorTooMuchData");
      EXPECT_EQ(banners.currentNotification()->displayType(), 0);
    }
  }
}

// The service may report a fast read's or write's end while the call that starts it still waits
// for its token: the form still comes with the file's values and the save still closes the window.
TEST_F(AppSettingsWindowTest, AReadAndAWriteThatEndBeforeTheirTokenArrivesAreNotLost) {
  endEachStartBeforeItsToken(
      [](const QByteArray& selector) {
        return selector.startsWith("startRead")
                   ? ProgressInfo{.response = settingsFile(zts::Dictionary{{"runnerName", "Kim"}})}
                   : ProgressInfo{};
      },
      kUnit);
  auto window = open();
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
  EXPECT_EQ(window->settingsData().value_or(QByteArray()), R"({"runnerName":"Kim"})");
  window->saveButtonPressed();
  ASSERT_TRUE(waitUntil([&] { return window->isClosed(); }, std::chrono::seconds(30)));
  EXPECT_EQ(window->closedWith(), AppSettingsWindowController::kSaved);
}

TEST_F(AppSettingsWindowTest, AFailedSaveKeepsTheWindowAndSaveWorksAgain) {
  auto window = open();
  answerRead(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
  runInForm(*window, QStringLiteral("handleFormSubmit = function() { return 'not json'; }"));
  window->saveButtonPressed();
  ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts().isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(dialogs.alerts().last().messageKey, "AppSettingsSaveErrorTitle");
  EXPECT_FALSE(window->isClosed());
  EXPECT_TRUE(window->saveButton()->isEnabled());
  EXPECT_FALSE(written());
}

TEST_F(AppSettingsWindowTest, ClosingDropsAPendingWriteAndAnyDisconnectCloses) {
  auto window = open();
  answerRead(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
  answerOfFileSize(*window, 100);
  window->saveButtonPressed();
  window->cancelButtonPressed();
  runInForm(*window, QStringLiteral("true"));  // answered after the form's answer to the save
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(written());
  EXPECT_TRUE(window->isClosed());

  auto other = open();
  ClientDevice::Fields f;
  f.unitID = 42;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(f)); });
  EXPECT_TRUE(other->isClosed());
}

// A device that leaves while the form is open closes it without writing (as any disconnect does)
// and the page says so, naming the device: the change typed is not taken for saved.
TEST_F(AppSettingsWindowTest, ADeviceLeavingTheOpenFormSaysItClosedWithoutSaving) {
  env.useShippedStrings();
  const struct {
    const char* what;
    QString name;
    QString banner;
  } cases[] = {{"the watch", QStringLiteral("Forelan 965"),
                QStringLiteral("The settings of Trail Timer closed without saving: Forelan 965 was disconnected.")},
               {"a device without a name", QString(),
                QStringLiteral("The settings of Trail Timer closed without saving: a device was disconnected.")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    banners.dismissNotificationOfType(3, kUnit);  // the device banner of the sheet before
    auto window = open();
    answerRead(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.name = c.name;
    fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(f)); });
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(written());
    ASSERT_TRUE(banners.currentNotification());
    EXPECT_EQ(banners.currentNotification()->displayText(), c.banner);
    EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayWarning);
  }
}

// Return in a field of the form saves it as Save does, with what the user typed there (the page
// itself would send the form to a web address, where the values were lost behind a load error);
// Escape in the form closes the window as Cancel does, writing nothing.
TEST_F(AppSettingsWindowTest, ReturnInTheFormSavesItAndEscapeClosesTheWindow) {
  for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
    fake.clearCalls();
    tokens.clear();
    auto window = open();
    answerRead(settingsFile(zts::Dictionary{{"runnerName", "Kim"}}));
    ASSERT_TRUE(waitUntil([&] { return !window->isLoading(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(ostrel::uitest::webPagesDrawn(window.get()));
    auto* view = qobject_cast<QWebEngineView*>(window->webView());
    ASSERT_TRUE(view && view->focusProxy());
    // The user's keys go to the form's field, its text selected as Tab leaves it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    view->focusProxy()->setFocus(Qt::TabFocusReason);
    runInForm(*window, QStringLiteral("var field = document.querySelector('input'); field.focus(); field.select();"));
    // The page takes keys once it has heard of the view's focus, on its own time, and drops the
    // ones that come before. A Shift, which changes nothing in the field, goes to the view until
    // the field itself has heard one; the typed keys follow it.
    runInForm(*window, QStringLiteral("window.keysHeard = 0; document.querySelector('input')"
                                      ".addEventListener('keydown', function () { ++window.keysHeard; });"));
    const auto heard = std::make_shared<bool>(false);
    ASSERT_TRUE(waitUntil([&] {
      QTest::keyClick(view->focusProxy(), Qt::Key_Shift);
      view->page()->runJavaScript(QStringLiteral("window.keysHeard > 0"),
                                  [heard](const QVariant& value) { *heard = value.toBool(); });
      return *heard;
    }));
    QTest::keyClicks(view->focusProxy(), QStringLiteral("Lee"));
    const auto typed = std::make_shared<QString>();
    ASSERT_TRUE(waitUntil([&] {
      view->page()->runJavaScript(QStringLiteral("document.querySelector('input').value"),
                                  [typed](const QVariant& value) { *typed = value.toString(); });
      return *typed == QLatin1String("Lee");
    })) << "the field holds \""
        << typed->toStdString() << '"';
    QTest::keyClick(view->focusProxy(), key);
    if (key == Qt::Key_Return) {
      ASSERT_TRUE(waitUntil([&] { return written().has_value(); }, std::chrono::seconds(20)));
      EXPECT_TRUE(written()->contains(R"("runnerName":"Lee")")) << written()->toStdString();
      EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().last().messageKey.toStdString();
      fake.fire([&](IPCClientListener& l) {
        l.updateStateChanged(
            ostrel::uitest::operationProgress(*lastTokenOf("startWriteHuntingFiles:"), kPhaseSucceeded), kUnit);
      });
      EXPECT_EQ(window->closedWith(), AppSettingsWindowController::kSaved);
    } else {
      ASSERT_TRUE(waitUntil([&] { return window->isClosed(); }, std::chrono::seconds(20)));
      EXPECT_EQ(window->closedWith(), AppSettingsWindowController::kNoResult);
      ostrel::test::runQueuedWork();
      EXPECT_FALSE(written());
    }
  }
}

TEST_F(AppSettingsWindowTest, AFormThatCannotBeHadClosesWithTheLoadError) {
  script("POST", "/en_GB/appSettings2/" + kApp + "/versions/12/devices/006-B3113-00/edit", 500);
  auto window = open();
  answerRead(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return window->isClosed(); }, std::chrono::seconds(20)));
  EXPECT_EQ(window->closedWith(), AppSettingsWindowController::kLoadError);
  ASSERT_FALSE(dialogs.alerts().isEmpty());
  EXPECT_EQ(dialogs.alerts().last().messageKey, "AppSettingsLoadErrorTitle");
}

TEST(AppSettingsNavigation, StaysOnTheStoresOrigin) {
  const QUrl store("https://apps.dodoze.com/en_GB/");
  const QUrl local("http://127.0.0.1:8080/");
  struct Case {
    const char* url;
    QUrl base;
    bool allowed;
  };
  for (const Case& c :
       {Case{"https://apps.dodoze.com/en_GB/help", store, true},
        Case{"https://apps.dodoze.com.evil.example/", store, false},
        Case{"http://apps.dodoze.com/en_GB/help", store, false}, Case{"https://apps.dodoze.com:8443/", store, false},
        Case{"https://apps.dodoze.com:443/x", store, true}, Case{"file:///etc/passwd", store, false},
        Case{"http://127.0.0.1:8080/form", local, true}, Case{"http://127.0.0.1:9090/form", local, false}}) {
    EXPECT_EQ(AppSettingsWindowController::isAllowedNavigation(QUrl(QString::fromLatin1(c.url)), c.base), c.allowed)
        << c.url;
  }
}

}  // namespace
