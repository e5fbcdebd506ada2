// A log report from the help window through the real service program over the real socket to
// the simulator's support endpoint: a known code shows "Sent", an unknown one "InvalidCode".

#include "client/UI/Shared/HelpWindowController.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/util/NonVol.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

class HelpSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simulator.isRunning());
    simulator.writeOverrides(NonVol::overridesPath());
    ASSERT_TRUE(service.launch({"-fromClient", "true"}));
    ASSERT_TRUE(waitUntil([this] { return ipc.setupConnection(); }, 30s));
  }
  void TearDown() override { EXPECT_TRUE(service.stop()); }

  ostrel::uitest::UiTestEnvironment env;
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  IPCClient ipc{IPCClient::Options{}};
  IpcServiceClient client{ipc};
  ostrel::test::ServiceProcess service;
};

TEST_F(HelpSendTest, KnownCodeIsSentAndAnUnknownOneRefused) {
  HelpWindowController help(HelpWindowController::kSendReportsTopic, &client);
  help.productSupportTextField()->setText(QStringLiteral(" ps-1234 "));
  // The outcome may come while the call itself still waits for its reply.
  help.productSupportSubmitButton()->click();
  ASSERT_TRUE(waitUntil([&] { return help.productSupportSubmitButton()->isEnabled(); }, 60s));
  EXPECT_EQ(help.productSupportStatusLabel()->text(), "Sent");

  help.productSupportTextField()->setText(QStringLiteral("NOT-A-CODE"));
  help.productSupportSubmitButton()->click();
  ASSERT_TRUE(waitUntil([&] { return help.productSupportSubmitButton()->isEnabled(); }, 60s));
  EXPECT_EQ(help.productSupportStatusLabel()->text(), "The code is not valid.");
}

}  // namespace
