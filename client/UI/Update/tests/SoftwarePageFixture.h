#pragma once
// The software page of the update wizard on its own with a fake wizard, for the tests of that page
// and of the restart pages that follow it.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Update/tests/UpdateWizardFixture.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace softwarepagetest {

using namespace update_fixtures;
using namespace wizardtest;

class SoftwarePageTest : public UpdateWizardTest {
 protected:
  SoftwareUpdateViewController* page(const std::shared_ptr<OperationQueueProxy>& queue) {
    tokens = queue->preMapTokens();
    auto* p = new SoftwareUpdateViewController(&delegate, queue, tokens, fake, banners, main, softwareRequest(),
                                               std::make_shared<const ClientDevice>(device()), &env.telemetry());
    main.pushViewController(p, false);
    return p;
  }
  void feed(const DeviceOpProgress& p) {
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(p, kUnit); });
  }
  // The page's minimum display time is over by its clock; what waited for it runs soon after.
  void passTheMinimum() { clock.advance(UIConstants::kMinimumDisplayLong); }
  // The interface's clock stands where the test puts it, however long the machine takes.
  ostrel::uitest::TestClock clock;
  FakeWizardDelegate delegate;
  QList<OperationToken> tokens;
};

// Shows the page stack's view as the program's window holds it (Escape that no control takes goes
// to the main window); whether the window became active.
inline bool showInMainWindow(QMainWindow& window, QWidget* view) {
  auto* central = new QWidget(&window);
  (new QVBoxLayout(central))->addWidget(view);
  window.setCentralWidget(central);
  window.resize(800, 600);
  window.show();
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window);
}

}  // namespace softwarepagetest
