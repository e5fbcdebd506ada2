#pragma once
// What the install-option pages' tests share: a wizard that records the pages it is handed and
// counts moves on and cancels, and a fixture with the offscreen environment, the fake service, a
// page stack, the banner bar and such a wizard.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "ipc-coder/IPCCoder.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace installtest {

class RecordingWizard final : public WizardHost {
 public:
  RecordingWizard(int currentStep = 0, int totalSteps = 3) : mCurrentStep(currentStep), mTotalSteps(totalSteps) {}
  void insertAndNavigateToPage(QWidget* page) override { pages.emplace_back(page); }
  void navigateToNextStep() override { ++nextSteps; }
  void cancelWizard() override { ++cancels; }
  int currentStep() const override { return mCurrentStep; }
  int totalSteps() const override { return mTotalSteps; }

  std::vector<std::unique_ptr<QWidget>> pages;
  int nextSteps = 0;
  int cancels = 0;

 private:
  int mCurrentStep;
  int mTotalSteps;
};

class PageFixture : public ::testing::Test {
 protected:
  explicit PageFixture(quint32 unit) {
    hubtest::sharedItemsClient();
    fake.setListening(true);
    fake.setupConnection();
    banners.setFilterUnitID(unit);
  }
  ~PageFixture() override {
    active.reset();
    // A case that registered the real pages leaves the stand-ins to the next one.
    PageFactory::setMakers(std::move(makers));
  }

  // The text of the page's label or button of that name.
  template <class W>
  static QString text(const QWidget& page, const char* name) {
    auto* w = page.findChild<W*>(QString::fromLatin1(name));
    return w ? w->text() : QStringLiteral("<missing>");
  }

  PageFactory::Makers makers = PageFactory::makers();
  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  NavigationController stack{QRect(0, 0, 800, 600)};
  ostrel::uitest::ProgramBannerBar banners;
  ActiveItem& active = ActiveItem::sharedInstance();
  std::shared_ptr<RecordingWizard> wizard = std::make_shared<RecordingWizard>(1, 3);
};

// Every continueMapUpdate: request sent so far, decoded.
inline QList<ContinueMapUpdateRequest> continueRequests(const FakeIpcClient& fake) {
  QList<ContinueMapUpdateRequest> out;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "continueMapUpdate:") continue;
    Decoder d(call.arguments);
    out << d.decodeRecord<ContinueMapUpdateRequest>();
  }
  return out;
}

}  // namespace installtest
