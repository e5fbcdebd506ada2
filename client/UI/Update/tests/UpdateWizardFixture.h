#pragma once
// The update wizard's test set-up shared by its test programs: the operation pages' fixture
// (client/tests/UpdateWizardFixture.h) with the update pages registered, the wizard made over a
// started queue, and a software update request.

#include "client/UI/Update/DeviceActionRequiredWindowController.h"
#include "client/UI/Update/FinalizingSoftwareViewController.h"
#include "client/UI/Update/MapUpdateViewController.h"
#include "client/UI/Update/PrepareUpdateViewController.h"
#include "client/UI/Update/RestartViewController.h"
#include "client/UI/Update/SmallWizardPages.h"
#include "client/UI/Update/SoftwareUpdateViewController.h"
#include "client/UI/Update/UpdateCompleteViewController.h"
#include "client/UI/Update/UpdateIntroViewController.h"
#include "client/UI/Update/UpdatePages.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/tests/UpdateWizardFixture.h"

namespace wizardtest {

class UpdateWizardTest : public QueuedOperationTest {
 protected:
  void SetUp() override {
    QueuedOperationTest::SetUp();
    registerUpdatePages();
  }
  UpdateWizardViewController* wizard(const std::shared_ptr<OperationQueueProxy>& queue, const UpdateRequest& request,
                                     const ClientDevice& d = device()) {
    auto* w =
        new UpdateWizardViewController(main, queue, fake, banners, request, std::make_shared<const ClientDevice>(d));
    main.pushViewController(w, false);
    return w;
  }
};

inline UpdateRequest softwareRequest() {
  UpdateRequest r;
  r.setOtherSoftware({firmware(QStringLiteral("SW"))});
  return r;
}

}  // namespace wizardtest
