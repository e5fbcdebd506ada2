// The Wi-Fi network editor on the fake service: the set-up sheet's list, checks, writes,
// verification outcomes and reverts (the Wi-Fi pod and the add-device step: WifiPodTest.cpp).

#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Manage/WifiSetupWindowController.h"
#include "client/UI/Manage/tests/WifiTestFixture.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/operation/wifi/WifiUtilities.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

using namespace wifi_test;

namespace {

// Where a list row's text starts, as the list's own delegate lays the row out.
class RowLayout : public QStyledItemDelegate {
 public:
  int textLeft(QListWidget& list, int row) const {
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualItemRect(list.item(row));
    option.decorationSize = list.iconSize().isValid() ? list.iconSize() : QSize(16, 16);
    initStyleOption(&option, list.model()->index(row, 0));
    return list.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &list).left();
  }
};

// The largest empty band between the widgets a view shows, top to bottom, in pixels.
int largestGap(const QWidget* view) {
  QList<QRect> boxes;
  for (const QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isVisibleTo(view)) boxes << child->geometry();
  std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  int gap = 0;
  int bottom = boxes.isEmpty() ? 0 : boxes.first().bottom();
  for (const QRect& box : boxes) {
    gap = std::max(gap, box.top() - bottom - 1);
    bottom = std::max(bottom, box.bottom());
  }
  return gap;
}

// ---- The set-up sheet

// The sheet fits the view it shows, as the other sheets do: no view stands in an empty area
// that another, taller view needs (the chooser's list is 180 px high at least).
TEST_F(WifiTest, TheSheetFitsTheViewItShows) {
  env.useShippedStrings();
  const struct {
    const char* name;
    std::function<void(WifiSetupWindowController&)> open;
    const char* snapshot;
  } cases[] = {
      {"the chooser", [](WifiSetupWindowController&) {}, "wifi-sheet-chooser"},
      {"a secured network's password", [](WifiSetupWindowController& s) { s.add(s.accessPoints().at(1)); },
       "wifi-sheet-password"},
      {"a network added by hand", [](WifiSetupWindowController& s) { s.addOrCreatePressed(); }, "wifi-sheet-manual"},
      {"back to the chooser",
       [](WifiSetupWindowController& s) {
         s.add(s.accessPoints().at(1));
         s.passwordCancel();
       },
       "wifi-sheet-chooser-again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = sheet(response({}, {network("Library", kWifiSecurityOpen), network("Office", kWifiSecurityWPA2)}));
    openAdd(*s);
    s->show();
    c.open(*s);
    QApplication::processEvents();
    const QWidget* view = s->findChild<QStackedWidget*>(QStringLiteral("containerView"))->currentWidget();
    EXPECT_LE(largestGap(view), 64) << view->objectName().toStdString() << " in a sheet " << s->height() << " px high";
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(s.get(), QString::fromLatin1(c.snapshot)).isEmpty());
  }
}

// The chooser offers the networks the device sees and has not stored (the stored ones are on the
// device's page), by name, each with its security type and the secured ones with a lock.
TEST_F(WifiTest, TheListHoldsTheScannedNetworksNotStoredByName) {
  auto s = sheet(response({network("home"), network("Cafe", kWifiSecurityOpen)},
                          {network("home"), network("home", kWifiSecurityOpen), network("Attic")}));
  openAdd(*s);
  // The scanned "home" equivalent to the stored one is left out; another security type is not.
  EXPECT_EQ(ssids(s->accessPoints()), (QStringList{"Attic", "home"}));
  EXPECT_EQ(s->storedAccessPoints().size(), 2);
  ASSERT_EQ(s->collectionView()->count(), 2);
  EXPECT_EQ(s->collectionView()->item(0)->text(), "Attic  (WPA2)");
  EXPECT_FALSE(s->collectionView()->item(0)->icon().isNull()) << "a secured network shows the lock";
  EXPECT_EQ(s->collectionView()->item(1)->text(), "home  (Open)");
  // The open network has no lock, and its name still stands where the locked ones' names do.
  QListWidget& list = *s->collectionView();
  const QImage open = list.item(1)->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  bool drawn = false;
  for (int y = 0; y < open.height(); ++y)
    for (int x = 0; x < open.width(); ++x) drawn = drawn || qAlpha(open.pixel(x, y)) != 0;
  EXPECT_FALSE(drawn) << "an open network shows no lock";
  EXPECT_EQ(RowLayout().textLeft(list, 1), RowLayout().textLeft(list, 0));
  EXPECT_EQ(s->titleText()->text(), "WifiTitle");
  auto empty = sheet(response({}));
  EXPECT_EQ(empty->titleText()->text(), "WifiNoNetworksFound");
  EXPECT_EQ(empty->descriptionText()->text(), "WifiNoNetworksBody");
  EXPECT_EQ(empty->collectionView()->maximumHeight(), 0);
}

TEST_F(WifiTest, TheLimitAlertComesInAddModeOnly) {
  auto s = sheet(response({network("a"), network("b")}, {}, 2));
  EXPECT_FALSE(s->beginSheetForWindow(&window, [this](int code) { ended = code; }));
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "Error");
  EXPECT_EQ(dialogs.alerts().at(0).informativeText, "WifiStorageLimitBody");
  EXPECT_TRUE(dialogs.sheets().isEmpty());
  s->beginEditSheetForWindow(&window, network("a"), [this](int code) { ended = code; });
  EXPECT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(s->shownView(), WifiSetupWindowController::View::Manual);
  EXPECT_TRUE(s->networkNameInput()->isReadOnly());
}

// The edit sheet's title fits what it edits: a secured network's password, an open network's
// settings; and it follows the security type chosen.
TEST_F(WifiTest, TheEditSheetIsTitledForWhatItEdits) {
  const struct {
    qint32 stored;
    const char* title;
    qint32 chosen;
    const char* titleAfter;
  } cases[] = {
      {kWifiSecurityWPA2, "UpdatePassword", kWifiSecurityOpen, "WifiEditNetworkTitle"},
      {kWifiSecurityOpen, "WifiEditNetworkTitle", kWifiSecurityWPA2, "UpdatePassword"},
  };
  env.useShippedStrings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto s = sheet(response({network("Cafe", c.stored)}));
    s->beginEditSheetForWindow(&window, network("Cafe", c.stored), [this](int code) { ended = code; });
    EXPECT_EQ(s->windowTitle(), localizedString(QString::fromLatin1(c.title)));
    EXPECT_EQ(s->manualTitle()->text(), localizedString(QString::fromLatin1(c.title)));
    if (c.stored == kWifiSecurityOpen) {
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(s.get(), QStringLiteral("wifi-edit-open-network")).isEmpty());
    }
    EXPECT_EQ(s->passwordBox()->isVisibleTo(s.get()), c.stored != kWifiSecurityOpen);
    chooseSecurity(*s, c.chosen);
    EXPECT_EQ(s->windowTitle(), localizedString(QString::fromLatin1(c.titleAfter)));
    EXPECT_EQ(s->manualTitle()->text(), localizedString(QString::fromLatin1(c.titleAfter)));
  }
}

TEST_F(WifiTest, AnOpenNetworkChosenEndsWithOneAndWritesNothing) {
  auto s = sheet(response({}, {network("Library", kWifiSecurityOpen)}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  EXPECT_EQ(ended, 1);
  ASSERT_TRUE(s->pendingAccessPoint());
  EXPECT_EQ(s->pendingAccessPoint()->ssid(), "Library");
  EXPECT_FALSE(s->savedAccessPoint());
  EXPECT_EQ(fake.count("startWriteWifiSettings:"), 0);
}

// The length error of a WPA password says which lengths are valid.
TEST_F(WifiTest, NamesAndPasswordsAreCheckedInUtf16Units) {
  const QString thirtyTwo(32, QChar(0x00E9));
  const struct {
    QString ssid;
    qint32 security;
    QString password;
    QString ssidError;      // empty: accepted
    QString passwordError;  // empty: accepted
  } cases[] = {
      {thirtyTwo, kWifiSecurityOpen, {}, {}, {}},
      {thirtyTwo + QStringLiteral("x"), kWifiSecurityOpen, {}, "WifiInvalidSSIDLength", {}},
      {{}, kWifiSecurityOpen, {}, "WifiInvalidSSID", {}},
      {QStringLiteral("Home"), kWifiSecurityWPA, QString(7, 'p'), {}, "WifiPassError_InvalidLength"},
      {QStringLiteral("Home"), kWifiSecurityWPA2, QString(64, 'p'), {}, "WifiPassError_InvalidLength"},
      {QStringLiteral("Home"), kWifiSecurityWPA2, QString(8, 'p'), {}, {}},
      {QStringLiteral("Home"), kWifiSecurityWPA, QString(63, 'p'), {}, {}},
      {QStringLiteral("Home"), kWifiSecurityWPA2, {}, {}, "WifiPassError_CannotBeEmpty"},
      // Both wrong: both marks, the name's first.
      {{}, kWifiSecurityWPA2, QString(3, 'p'), "WifiInvalidSSID", "WifiPassError_InvalidLength"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.ssid + QStringLiteral(" / ") + c.password).toStdString());
    fake.clearCalls();
    auto s = sheet(response({}));
    openAdd(*s);
    s->addOrCreatePressed();
    type(s->networkNameInput(), c.ssid);
    chooseSecurity(*s, c.security);
    EXPECT_EQ(s->passwordBox()->isVisibleTo(s.get()), c.security != kWifiSecurityOpen);
    type(s->manualPasswordInput(), c.password);
    s->manualAddDone();
    EXPECT_EQ(s->manualSsidError()->isHidden(), c.ssidError.isEmpty());
    if (!c.ssidError.isEmpty()) {
      EXPECT_EQ(s->manualSsidError()->errorText(), WifiUtilities::errorText(c.ssidError.toLatin1().constData()));
    }
    EXPECT_EQ(s->manualPasswordError()->isHidden(), c.passwordError.isEmpty());
    if (!c.passwordError.isEmpty()) {
      // The checker's own text (a length error names the valid lengths).
      QString expected;
      WifiUtilities::isPasswordValid(c.password, c.security, &expected);
      EXPECT_EQ(s->manualPasswordError()->errorText(), expected);
      EXPECT_TRUE(expected.startsWith(
          WifiUtilities::errorText(c.passwordError.toLatin1().constData()).section(QStringLiteral("%@"), 0, 0)));
    }
    const bool accepted = c.ssidError.isEmpty() && c.passwordError.isEmpty();
    EXPECT_EQ(fake.count("startWriteWifiSettings:"), accepted ? 1 : 0);
  }
}

TEST_F(WifiTest, ADeclinedConnectWindowWritesNothing) {
  connectAnswer = ConnectDeviceWindowController::kCancelled;
  auto s = sheet(response({}));
  openAdd(*s);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Home"));
  s->manualAddDone();
  EXPECT_EQ(connectAsked, 1);
  EXPECT_EQ(fake.count("startWriteWifiSettings:"), 0);
}

// The edited network replaces every stored one of its name and goes last; verification only for
// a secured network the device saw, on a device that can try it.
TEST_F(WifiTest, SavingWritesTheWholeListAndAsksForVerificationOnlyWhereItCan) {
  const OAuthInfoWifi credentials(QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("t"), QStringLiteral("s"));
  const struct {
    const char* ssid;
    qint32 security;
    bool deviceVerifies;
    bool verify;
  } cases[] = {
      {"Cafe", kWifiSecurityWPA2, true, true},  {"Cafe", kWifiSecurityWPA2, false, false},
      {"Cafe", kWifiSecurityOpen, true, false}, {"Unseen", kWifiSecurityWPA2, true, false},
      {"home", kWifiSecurityWPA2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ssid);
    fake.clearCalls();
    setDevice({.verification = c.deviceVerifies});
    auto s = sheet(response({network("home", kWifiSecurityWPA2, "homepassword"), network("Attic"),
                             network("home", kWifiSecurityOpen)},
                            {network("Cafe")}),
                   credentials);
    openAdd(*s);
    s->addOrCreatePressed();
    type(s->networkNameInput(), QString::fromLatin1(c.ssid));
    chooseSecurity(*s, c.security);
    type(s->manualPasswordInput(), QStringLiteral("correct horse"));
    s->manualAddDone();
    ASSERT_EQ(writes().size(), 1);
    const WriteWifiSettingsRequest request = writes().first();
    EXPECT_EQ(request.unitID(), kUnit);
    EXPECT_EQ(request.verifyNetworks(), c.verify);
    const QStringList expected = QString::fromLatin1(c.ssid) == QLatin1String("home")
                                     ? QStringList{"Attic", "home"}
                                     : QStringList{"home", "Attic", "home", QString::fromLatin1(c.ssid)};
    EXPECT_EQ(ssids(request.accessPoints()), expected);
    ASSERT_TRUE(request.oAuthInfo().has_value());
    EXPECT_EQ(request.oAuthInfo()->oauthToken(), "t");
    EXPECT_TRUE(s->isSavingStatusShown());
    EXPECT_EQ(s->verificationText(), "Connecting");
  }
}

// The outcome of a verified write, by the status of the last report entry with the network's name.
TEST_F(WifiTest, TheVerificationReportDecides) {
  setDevice({.verification = true});
  const struct {
    QList<qint32> statuses;  // of "Cafe" entries, in report order
    std::optional<int> code;
    QString status;  // the status line (empty: hidden)
    bool incorrectPassword;
  } cases[] = {
      {{kWifiStatusInvalidCredentials, kWifiStatusConnectionSuccess}, 1, {}, false},
      {{kWifiStatusConnectionSuccess, kWifiStatusNotFound}, std::nullopt, "ConnectionTimeout", false},
      {{kWifiStatusInvalidCredentials}, std::nullopt, {}, true},
      // A status the device does not define, or no entry for the network: a failed verification.
      {{kWifiStatusUnknown}, std::nullopt, "DeviceMissingReset", false},
      {{7}, std::nullopt, "DeviceMissingReset", false},
      {{}, std::nullopt, "DeviceMissingReset", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    ended.reset();
    auto s = savePassword(response({}, {network("Cafe")}), QStringLiteral("cafepassword"));
    ASSERT_TRUE(s->saveSettingsToken());
    QList<AccessPoint> entries{network("Other", kWifiSecurityWPA2, "", kWifiStatusConnectionSuccess)};
    for (qint32 status : c.statuses) entries << network("Cafe", kWifiStatusUnknown, "", status);
    clock.pass(1.0);
    complete(writeToken, kPhaseSucceeded, reported(response(entries)));
    EXPECT_EQ(ended, c.code);
    ASSERT_TRUE(s->verificationResponse());
    EXPECT_EQ(ssids(s->verificationResponse()->scannedAccessPoints()), QStringList{"Cafe"});
    if (c.code) {
      ASSERT_TRUE(s->savedAccessPoint());
      EXPECT_EQ(s->savedAccessPoint()->password(), "cafepassword");
      continue;
    }
    EXPECT_TRUE(s->hasFailedVerification());
    EXPECT_EQ(s->isSavingStatusShown(), !c.status.isEmpty());
    if (!c.status.isEmpty()) {
      EXPECT_EQ(s->verificationText(), c.status);
    }
    EXPECT_EQ(s->passwordError()->isVisibleTo(s.get()), c.incorrectPassword);
    EXPECT_EQ(s->manualPasswordError()->isHidden(), !c.incorrectPassword);
    if (c.incorrectPassword) {
      EXPECT_EQ(s->passwordError()->errorText(), "IncorrectPassword");
    }
  }
}

// Failed writes: without verification the sheet ends with 0 and saveFailed; with verification it
// stays with a text for how the device is reached (the ANT stick only for devices on ANT).
TEST_F(WifiTest, AFailedWriteEndsOrExplainsByTheWayTheDeviceIsReached) {
  const struct {
    bool verify;
    qint32 mountType;
    qint32 antHostStatus;
    const char* text;
    bool written = false;      // the write reached the check of the device's answer before it failed
    bool insideStart = false;  // its progress came while the start call still waited (a busy computer)
  } cases[] = {
      {false, 0, 0, nullptr},
      {true, 0, 0, "DeviceMissingReset"},
      {true, 3, 0, "AntStickTryAgain"},
      {true, 3, 2, "DeviceMissingReset"},
      // The networks are on the device; only its answer could not be read (a volume has none).
      {true, 0, 0, "WifiVerificationNoAnswer", true},
      {true, 3, 0, "WifiVerificationNoAnswer", true},
      {true, 0, 0, "WifiVerificationNoAnswer", true, true},
      {true, 0, 0, "DeviceMissingReset", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mountType << (c.insideStart ? " inside the start" : ""));
    ended.reset();
    fake.setOnCall([&](const FakeIpcClient::Call& call) {
      if (!c.insideStart || call.selector != "startWriteWifiSettings:") return;
      if (c.written) complete(writeToken, kPhaseFinalizing);
      complete(writeToken, kPhaseFailed);
    });
    setDevice({.mountType = c.mountType, .verification = c.verify});
    Coder antHost;
    antHost.encodeInt(c.antHostStatus);
    fake.setReply("antHostStatus", antHost.data());
    auto s = savePassword(response({}, {network("Cafe")}), QStringLiteral("cafepassword"));
    clock.pass(1.0);
    if (!c.insideStart) {
      if (c.written) complete(writeToken, kPhaseFinalizing);
      complete(writeToken, kPhaseFailed);
    }
    fake.setOnCall({});
    if (!c.text) {
      EXPECT_EQ(ended, 0);
      EXPECT_TRUE(s->saveFailed());
      continue;
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(s->verificationText(), c.text);
    EXPECT_FALSE(s->saveSettingsToken());
  }
}

// The password's error balloon opens inside the sheet and leaves the keyboard to the field: keys
// typed while it shows reach the password.
TEST_F(WifiTest, TheErrorBalloonStaysInsideTheSheetAndLeavesTheKeyboard) {
  env.useShippedStrings();
  auto s = sheet(response({}, {network("Cafe")}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  s->show();
  s->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == s.get(); }));
  s->passwordInput()->setFocus();
  type(s->passwordInput(), QStringLiteral("abc"));
  s->passwordDone();
  ErrorButton& error = *s->passwordError();
  ASSERT_TRUE(error.isPopoverVisible());
  auto* balloon = error.findChild<QFrame*>(QStringLiteral("popover"));
  ASSERT_NE(balloon, nullptr);
  const QRect sheetArea(s->mapToGlobal(QPoint(0, 0)), s->size());
  EXPECT_GE(balloon->geometry().left(), sheetArea.left());
  EXPECT_LE(balloon->geometry().right(), sheetArea.right()) << "the balloon runs past the sheet's right edge";
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the balloon takes the keyboard";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(balloon, QStringLiteral("wifi-password-error-balloon")).isEmpty());
  // As a keyboard types: into the sheet's window, wherever the application sends the keys on.
  for (const char key : {'d', 'e', 'f', 'g', 'h'}) QTest::keyClick(s->windowHandle(), key);
  EXPECT_EQ(s->passwordInput()->text(), "abcdefgh");
}

// A network written whose verdict the device did not give stays saved, as the sheet says: the
// sheet's buttons then only close it, with the network kept and nothing written back.
TEST_F(WifiTest, ANetworkWrittenWithoutAVerdictIsKept) {
  env.useShippedStrings();
  setDevice({.verification = true});
  enum class Outcome { FailedAfterWriting, NoReport };
  enum class Close { Save, Cancel, Window };
  for (const Outcome outcome : {Outcome::FailedAfterWriting, Outcome::NoReport})
    for (const Close close : {Close::Save, Close::Cancel, Close::Window}) {
      SCOPED_TRACE(testing::Message() << int(outcome) << " closed by " << int(close));
      fake.clearCalls();
      ended.reset();
      auto s = savePassword(response({network("Attic")}, {network("Cafe")}), QStringLiteral("cafepassword"));
      clock.pass(1.0);
      if (outcome == Outcome::FailedAfterWriting) {
        complete(writeToken, kPhaseFinalizing);
        complete(writeToken, kPhaseFailed);
      } else {
        complete(writeToken, kPhaseSucceeded);
      }
      EXPECT_FALSE(ended) << "the sheet stays to say what happened";
      EXPECT_FALSE(s->hasFailedVerification());
      EXPECT_TRUE(s->isSavingStatusShown());
      EXPECT_EQ(s->verificationText(), localizedString(QStringLiteral("WifiVerificationNoAnswer")));
      EXPECT_TRUE(s->passwordInput()->isReadOnly());
      const auto buttons = s->findChildren<QPushButton*>();
      const bool cancelShown = std::any_of(buttons.begin(), buttons.end(), [&](QPushButton* b) {
        return b->text() == localizedString(QStringLiteral("Cancel")) && b->isVisibleTo(s.get());
      });
      EXPECT_FALSE(cancelShown) << "nothing is left to cancel";
      if (outcome == Outcome::FailedAfterWriting && close == Close::Save) {
        EXPECT_FALSE(ostrel::uitest::saveSnapshot(s.get(), QStringLiteral("wifi-saved-without-verdict")).isEmpty());
      }
      if (close == Close::Save) s->passwordDone();
      else if (close == Close::Cancel) s->passwordCancel();
      else s->reject();
      EXPECT_EQ(ended, 1);
      ASSERT_TRUE(s->savedAccessPoint());
      EXPECT_EQ(s->savedAccessPoint()->ssid(), "Cafe");
      EXPECT_EQ(s->savedAccessPoint()->password(), "cafepassword");
      EXPECT_EQ(writes().size(), 1) << "the saved network is not written away again";
    }
}

TEST_F(WifiTest, TheOutcomeShowsNoSoonerThanHalfASecondAfterTheWrite) {
  auto s = sheet(response({}, {}));
  openAdd(*s);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Home"));
  s->manualAddDone();
  clock.pass(0.2);
  complete(writeToken, kPhaseSucceeded);
  EXPECT_FALSE(ended);
  // Another unit's or another token's progress is not the sheet's.
  complete(writeToken, kPhaseSucceeded, {}, kOtherUnit);
  complete(readToken, kPhaseSucceeded);
  EXPECT_EQ(clock.delays().size(), 1);
  EXPECT_NEAR(clock.delays().first(), 0.3, 1e-9);
  clock.pass(0.3);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(s->savedAccessPoint()->ssid(), "Home");
}

// A status the device does not define reads as a failed verification: the sheet says so and
// keeps both buttons, to save again or to cancel (which writes the previous list back).
TEST_F(WifiTest, AnUnknownStatusLeavesTheSheetToSaveAgainOrCancel) {
  env.useShippedStrings();
  setDevice({.verification = true});
  auto s = savePassword(response({}, {network("Cafe")}), QStringLiteral("cafepassword"));
  clock.pass(1.0);
  complete(writeToken, kPhaseSucceeded, reported(response({network("Cafe", kWifiSecurityWPA2, "", 7)})));
  EXPECT_FALSE(ended);
  EXPECT_TRUE(s->hasFailedVerification());
  EXPECT_EQ(s->verificationText(), localizedString(QStringLiteral("DeviceMissingReset")));
  EXPECT_FALSE(s->passwordInput()->isReadOnly());
  const auto buttons = s->findChildren<QPushButton*>();
  for (const char* key : {"Save", "Cancel"})
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [&](QPushButton* b) {
      return b->text() == localizedString(QString::fromLatin1(key)) && b->isVisibleTo(s.get());
    })) << key;
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(s.get(), QStringLiteral("wifi-verification-unknown-status")).isEmpty());
}

TEST_F(WifiTest, GivingUpAfterAFailedVerificationWritesThePreviousListBack) {
  setDevice({.verification = true});
  for (const qint32 failed : {kWifiStatusInvalidCredentials, kWifiStatusUnknown, 7})
    for (const bool editing : {false, true}) {
      SCOPED_TRACE(testing::Message() << "status " << failed << (editing ? ", editing" : ""));
      fake.clearCalls();
      ended.reset();
      auto s = sheet(response({network("Cafe", kWifiSecurityWPA2, "oldpassword"), network("Attic")},
                              {network("Cafe"), network("Lounge")}));
      if (editing) {
        s->beginEditSheetForWindow(&window, network("Cafe", kWifiSecurityWPA2, "oldpassword"),
                                   [this](int code) { ended = code; });
        type(s->manualPasswordInput(), QStringLiteral("newpassword"));
        s->manualAddDone();
      } else {
        openAdd(*s);
        s->add(s->accessPoints().at(0));
        ASSERT_EQ(s->editAccessPoint()->ssid(), "Lounge");
        type(s->passwordInput(), QStringLiteral("newpassword"));
        s->passwordDone();
      }
      clock.pass(1.0);
      complete(writeToken, kPhaseSucceeded,
               reported(response({network(editing ? "Cafe" : "Lounge", kWifiSecurityWPA2, "", failed)})));
      ASSERT_TRUE(s->hasFailedVerification());
      editing ? s->manualAddCancel() : s->passwordCancel();
      ASSERT_EQ(writes().size(), 2);
      const WriteWifiSettingsRequest revert = writes().last();
      EXPECT_FALSE(revert.verifyNetworks());
      const QStringList expected = editing ? QStringList{"Attic", "Cafe"} : QStringList{"Cafe", "Attic"};
      EXPECT_EQ(ssids(revert.accessPoints()), expected);
      if (editing) {
        EXPECT_EQ(revert.accessPoints().last().password(), "oldpassword");
      }
      clock.pass(1.0);
      complete(writeToken, kPhaseSucceeded);
      if (editing) {
        EXPECT_EQ(ended, 0);
      } else {
        EXPECT_FALSE(ended);
        EXPECT_EQ(s->shownView(), WifiSetupWindowController::View::List);
        EXPECT_FALSE(s->isSavingStatusShown());
      }
    }
}

// The sheet edits copies: a password typed for a stored network and cancelled is not written with
// the next network.
TEST_F(WifiTest, ACancelledPasswordIsNeverWrittenLater) {
  auto s = sheet(response({network("Home", kWifiSecurityWPA2, "oldpassword")}, {network("Lobby")}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  EXPECT_EQ(s->passwordBody()->text(), "WifiPasswordBody1LobbyWifiPasswordBody2");
  type(s->passwordInput(), QStringLiteral("typedsecret"));
  s->passwordCancel();
  EXPECT_EQ(s->shownView(), WifiSetupWindowController::View::List);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Guest"));
  s->manualAddDone();
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(ssids(writes().first().accessPoints()), (QStringList{"Home", "Guest"}));
  EXPECT_EQ(writes().first().accessPoints().first().password(), "oldpassword");
}

TEST_F(WifiTest, PasswordsAreMaskedUntilShown) {
  auto s = sheet(response({}, {network("Cafe")}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  EXPECT_FALSE(s->passwordVisible());
  EXPECT_EQ(s->passwordInput()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(s->manualPasswordInput()->echoMode(), QLineEdit::Password);
  // Both forms' "Show password" boxes start off.
  QList<QCheckBox*> boxes;
  for (QCheckBox* box : s->findChildren<QCheckBox*>())
    if (box->text() == localizedString(QStringLiteral("WifiShowPassword"))) boxes << box;
  ASSERT_EQ(boxes.size(), 2);
  for (const QCheckBox* box : boxes) EXPECT_FALSE(box->isChecked());
  s->setPasswordVisible(true);
  EXPECT_EQ(s->passwordInput()->echoMode(), QLineEdit::Normal);
  for (const QCheckBox* box : boxes) EXPECT_TRUE(box->isChecked());
}

TEST_F(WifiTest, AWriteTheServiceDoesNotStartFailsAtOnce) {
  fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>());
  auto s = sheet(response({}));
  openAdd(*s);
  s->addOrCreatePressed();
  type(s->networkNameInput(), QStringLiteral("Home"));
  s->manualAddDone();
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(s->saveFailed());
}

TEST_F(WifiTest, ADisconnectEndsTheSheetWithZero) {
  auto s = sheet(response({}));
  openAdd(*s);
  ClientDevice::Fields gone = ActiveItem::sharedInstance().device()->fields();
  gone.connected = false;
  gone.unitID = kOtherUnit;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(gone)); });
  EXPECT_FALSE(ended);
  gone.unitID = kUnit;
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(gone)); });
  EXPECT_EQ(ended, 0);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ConnectDevice");
  EXPECT_EQ(dialogs.alerts().at(0).informativeKey, "ConnectToManageNetworks");
}

// The password's error balloon ("Enter a password.") covers none of the sheet's controls or
// texts, the Show password box under the field among them.
TEST_F(WifiTest, TheErrorBalloonCoversNothingOfTheSheet) {
  auto s = sheet(response({}, {network("Cafe")}));
  openAdd(*s);
  s->add(s->accessPoints().at(0));
  s->show();
  s->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == s.get(); }));
  s->passwordInput()->setFocus();
  s->passwordDone();
  ErrorButton* error = s->passwordError();
  ASSERT_TRUE(error->isPopoverVisible());
  EXPECT_EQ(error->errorText(), WifiUtilities::errorText("WifiPassError_CannotBeEmpty"));
  const QRect balloon = error->findChild<QFrame*>(QStringLiteral("popover"))->geometry();
  int looked = 0;
  for (QWidget* control : s->findChildren<QWidget*>()) {
    if (control == error || !control->isVisible() || control->window() != s.get()) continue;
    if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
        !qobject_cast<QComboBox*>(control) && !qobject_cast<QLabel*>(control))
      continue;
    ++looked;
    EXPECT_FALSE(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).intersects(balloon))
        << control->objectName().toStdString() << " " << control->metaObject()->className();
  }
  EXPECT_GT(looked, 3);
  // The sheet and its balloon as the screen shows them.
  const QRect sheetArea(s->mapToGlobal(QPoint(0, 0)), s->size());
  const QRect both = sheetArea.united(balloon);
  QPixmap shot(both.size());
  shot.fill(Qt::black);
  {
    QPainter painter(&shot);
    painter.drawPixmap(sheetArea.topLeft() - both.topLeft(), s->grab());
    painter.drawPixmap(balloon.topLeft() - both.topLeft(),
                       error->findChild<QFrame*>(QStringLiteral("popover"))->grab());
  }
  EXPECT_TRUE(shot.save(ostrel::uitest::snapshotFolder() + QStringLiteral("/wifi-password-balloon-in-sheet.png")));
}

}  // namespace
