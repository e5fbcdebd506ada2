#pragma once
// A wizard for the install-option pages' tests: records the pages it is handed and counts
// moves on and cancels.

#include "client/UI/Update/Interrogator/InstallPageInputs.h"
#include "client/tests/support/FakeIpcClient.h"
#include "core/IPC/IPCCoder.h"

#include <QWidget>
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
