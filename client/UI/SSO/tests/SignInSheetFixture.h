#pragma once
// What the sign-in sheets' tests share: the simulator's sign-in service with a runner's account,
// a main window the sheets open over, the sheets' form signed in by script as a user would, and
// the links the sheets open recorded instead of opened.

#include "client/UI/SSO/SSOWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SSOViewController.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/SheetAttachment.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace signin_test {

using namespace std::chrono_literals;
using ostrel::test::waitUntil;

inline constexpr char kRunner[] = "runner@example.com";
inline constexpr char kRunnerPassword[] = "trail-run-42";

class SignInSheetFixture : public webtest::SimulatorTest {
 protected:
  // The sign-in sheets' makers, registered before each case.
  virtual void registerPages() = 0;
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    registerPages();
    SSOViewController::setDelayedLoadMilliseconds(50);
    env.useShippedStrings();
    mainWindow.setObjectName(QStringLiteral("MainWindow"));
    setProgramWindow(&mainWindow);
    mainWindow.resize(900, 760);
    mainWindow.show();
    previousOpener = web_links::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
  }
  void TearDown() override {
    web_links::setOpener(previousOpener);
    webtest::SimulatorTest::TearDown();
  }

  // Opens the store-account sheet through the page factory, as its openers do.
  SSOWindowController* openStoreSheet(const std::shared_ptr<SSOConfig>& config) {
    QDialog* window = PageFactory::createWindow(QString::fromLatin1(kStoreSignInWindow), &mainWindow,
                                                {{"config", QVariant::fromValue(SignInConfigArgument{config})}});
    safeBeginSheet(window, &mainWindow, [this](QDialog*, int code) { endCode = code; });
    return dynamic_cast<SSOWindowController*>(window);
  }
  bool formShown(SSOWindowController* sheet) {
    return sheet->ssoViewController()->isWebViewShown() && !sheet->ssoViewController()->isSsoLoading();
  }
  // Waits for the form, then signs in with it as a user would.
  void signIn(SSOWindowController* sheet, const QString& email, const QString& password) {
    ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
    sheet->ssoViewController()->runJavaScript(QStringLiteral("document.getElementById('username').value = %1;"
                                                             "document.getElementById('password').value = %2;"
                                                             "document.getElementById('login-form').submit();")
                                                  .arg(jsText(email), jsText(password)));
  }
  static QString jsText(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  }
  QList<webtest::ReceivedRequest> receivedAt(const QString& path) const {
    QList<webtest::ReceivedRequest> out;
    for (const auto& r : received())
      if (r.path == path) out << r;
    return out;
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  QMainWindow mainWindow;
  std::optional<int> endCode;
  QList<QUrl> opened;
  web_links::Opener previousOpener;
};

}  // namespace signin_test
