#include "client/UI/Manage/Marine/EditVesselNameWindowController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/WidgetHelpers.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "platform/Log.h"

#include <QPushButton>

EditVesselNameWindowController::EditVesselNameWindowController(AccountPtr account, ServiceClient& client,
                                                               QWidget* parent)
    : QDialog(parent),
      mAccount(std::move(account)),
      mClient(client),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mClient, mReplies) {
  setObjectName(QStringLiteral("EditVesselNameWindowController"));
  setWindowTitle(localizedString(QStringLiteral("EditVesselName")));
  mWidget = new MarineNameEntryWidget(this, mAccount ? mAccount->vesselName().value_or(QString()) : QString(), this);
  const NameEntrySheetParts parts =
      layOutNameEntrySheet(this, localizedString(QStringLiteral("EditVesselName")), mWidget);
  mCancelButton = parts.cancel;
  mSaveButton = parts.save;
  connect(mSaveButton, &QPushButton::clicked, this, &EditVesselNameWindowController::saveClicked);
  connect(mCancelButton, &QPushButton::clicked, this, &EditVesselNameWindowController::cancelClicked);

  QPointer<EditVesselNameWindowController> self(this);
  mReplies->onAddAccountComplete = [self](const std::optional<AddAccountResponse>& response) {
    if (self) self->addAccountComplete(response);
  };
  mListening.start();
}

EditVesselNameWindowController::~EditVesselNameWindowController() {
  mWidget->setDelegate(nullptr);
  mListening.stop();
}

void EditVesselNameWindowController::saveClicked() {
  if (mSavingAccount) return;
  mSavingAccount = true;
  mSaveButton->setEnabled(false);
  mWidget->saveName();
}

void EditVesselNameWindowController::cancelClicked() { finishSaving(0); }

void EditVesselNameWindowController::nameEnteredError(BaseNameEntryWidget*, const QString&,
                                                      const std::optional<Error>& error) {
  DLOG_ERROR("Saving vessel name failure: {}", error ? error->localizedDescription() : QStringLiteral("(none)"));
  mSavingAccount = false;
  mSaveButton->setEnabled(true);
}

void EditVesselNameWindowController::nameEnteredSuccessfully(BaseNameEntryWidget*, const QString& name) {
  IPCServiceProtocol* service = mClient.service();
  if (!service || !mAccount) {
    finishSaving(kSaveFailed);
    return;
  }
  mRequestSent = true;
  service->addAccount(
      AddAccountRequest{Account(mAccount->customerGuid(), mAccount->email(), name, mAccount->selectedCountry())});
}

void EditVesselNameWindowController::addAccountComplete(const std::optional<AddAccountResponse>& response) {
  // Another window's save is not this sheet's answer.
  if (!mRequestSent || !mAccount) return;
  if (!response) {
    mRequestSent = false;
    finishSaving(kSaveFailed);
    return;
  }
  if (response->account.customerGuid() != mAccount->customerGuid()) return;
  mRequestSent = false;
  mSavingAccount = false;
  finishSaving(1);
}

void EditVesselNameWindowController::finishSaving(int code) {
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  endDialog(this, code);
}
