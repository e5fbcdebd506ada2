// The openers of the store sign-in sheet take the account from what the sheet kept: an SD card's
// sign-in on its dashboard, and the marine search of the add-device flow, on the web engine
// against the simulator's sign-in service.

#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/SSO/ITServicesSsoWindowController.h"
#include "client/UI/SSO/tests/SignInSheetFixture.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/WebPages.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QApplication>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace signin_test;

namespace {

class SignInSheetTest : public SignInSheetFixture {
 protected:
  void registerPages() override { registerWebPages(); }
};

// The store sheet's openers take the account from what the sheet kept: the chart card's sign-in
// sets the card's account with the signed-in address, and the marine search's new account goes
// on to the vessel wizard with it.
TEST_F(SignInSheetTest, ItsOpenersTakeTheSignedInAddressFromTheSheet) {
  FakeIpcClient fake;
  fake.setListening(true);
  fake.setupConnection();
  const auto shownSheet = [] {
    ITServicesSsoWindowController* shown = nullptr;
    waitUntil(
        [&] {
          for (QWidget* widget : QApplication::allWidgets())
            if (auto* sheet = qobject_cast<ITServicesSsoWindowController*>(widget); sheet && sheet->isVisible())
              shown = sheet;
          return shown != nullptr;
        },
        20s);
    return shown;
  };

  bool cardDone = false;
  std::optional<sd_card_maps::SignedInAccount> cardAccount;
  sd_card_maps::signInAndRegister(&mainWindow, fake, QStringLiteral("CARD-1"),
                                  [&](std::optional<sd_card_maps::SignedInAccount> account) {
                                    cardAccount = std::move(account);
                                    cardDone = true;
                                  });
  auto* cardSheet = shownSheet();
  ASSERT_NE(cardSheet, nullptr);
  signIn(cardSheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return cardDone; }, 20s));
  ASSERT_TRUE(cardAccount);
  EXPECT_FALSE(cardAccount->customerGuid.isEmpty());
  EXPECT_EQ(cardAccount->email, kRunner);
  ASSERT_EQ(fake.count("setUpdatableSdCardCustomer:guid:email:"), 1);
  QByteArray cardArguments;
  for (const FakeIpcClient::Call& call : fake.calls())
    if (call.selector == "setUpdatableSdCardCustomer:guid:email:") cardArguments = call.arguments;
  Decoder card(cardArguments);
  EXPECT_EQ(card.decodeString(), "CARD-1");
  EXPECT_EQ(card.decodeString(), cardAccount->customerGuid);
  EXPECT_EQ(card.decodeString(), kRunner);

  NavigationController stack(QRect(0, 0, 900, 640));
  NotificationViewController banners;
  auto* search = new DeviceDetectionViewController(stack, banners, fake, DeviceDetectionViewController::general(false));
  stack.setViewControllers({new QWidget, search}, false);
  stack.view()->show();
  ostrel::test::runQueuedWork();
  search->signInButton()->click();
  auto* searchSheet = shownSheet();
  ASSERT_NE(searchSheet, nullptr);
  signIn(searchSheet, QString::fromLatin1(kRunner), QString::fromLatin1(kRunnerPassword));
  ASSERT_TRUE(waitUntil([&] { return fake.count("getAccount:") == 1; }, 20s));
  hubtest::fire(fake, [](IPCClientListener& l) { l.getAccountComplete(std::nullopt); });
  ASSERT_TRUE(PendingItem::sharedInstance().account());
  EXPECT_EQ(PendingItem::sharedInstance().account()->customerGuid(), cardAccount->customerGuid);
  EXPECT_EQ(PendingItem::sharedInstance().account()->email(), kRunner);
  stack.setViewControllers({}, false);
  ostrel::test::runQueuedWork();
  PendingItem::sharedInstance().reset();
}

}  // namespace
