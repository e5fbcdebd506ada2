#include "client/UI/Manage/EditNicknameWindowController.h"

#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPushButton>

// ---- The sheet

EditNicknameWindowController::EditNicknameWindowController(std::shared_ptr<const ClientDevice> device,
                                                           ServiceClient& client,
                                                           std::shared_ptr<NicknameService> service, QWidget* parent)
    : QDialog(parent), mUnitId(device ? device->unitID() : 0), mClient(client) {
  setObjectName(QStringLiteral("EditNicknameWindowController"));
  setWindowTitle(localizedString(QStringLiteral("EditNickname")));
  if (!service) service = std::make_shared<KinexaNicknameService>(OAuthUtil::sharedInstance());
  mWidget = new NicknameEntryWidget(this, device ? device->name() : QString(), mUnitId,
                                    device && device->isSupportedByKinexa(), std::move(service), this);
  const NameEntrySheetParts parts =
      layOutNameEntrySheet(this, localizedString(QStringLiteral("EditNickname")), mWidget);
  mTitle = parts.title;
  mCancelButton = parts.cancel;
  mSaveButton = parts.save;
  connect(mSaveButton, &QPushButton::clicked, this, &EditNicknameWindowController::saveClicked);
  connect(mCancelButton, &QPushButton::clicked, this, &EditNicknameWindowController::cancelClicked);
  connect(this, &EditNicknameWindowController::isQueryRunningChanged, mSaveButton, &QPushButton::setDisabled);
}

EditNicknameWindowController::~EditNicknameWindowController() { mWidget->setDelegate(nullptr); }

void EditNicknameWindowController::setQueryRunning(bool running) {
  if (mIsQueryRunning == running) return;
  mIsQueryRunning = running;
  emit isQueryRunningChanged(running);
}

void EditNicknameWindowController::saveClicked() {
  setQueryRunning(true);
  mWidget->saveName();
}

void EditNicknameWindowController::cancelClicked() {
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  endDialog(this, 0);
}

void EditNicknameWindowController::nameEnteredSuccessfully(BaseNameEntryWidget*, const QString& name) {
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  if (IPCServiceProtocol* service = mClient.service()) service->setFriendlyName(name, mUnitId);
  setQueryRunning(false);
  endDialog(this, 1);
}

void EditNicknameWindowController::nameEnteredError(BaseNameEntryWidget*, const QString&,
                                                    const std::optional<Error>& error) {
  setQueryRunning(false);
  DLOG_ERROR("Saving nickname failure: {}", error ? error->localizedDescription() : QStringLiteral("(none)"));
}
