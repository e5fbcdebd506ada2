#include "client/UI/Update/Interrogator/SDCardDetectedViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPushButton>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& key) {
  auto* b = new QPushButton(localizedString(key), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

// ---- The card is there

SDCardDetectedViewController::SDCardDetectedViewController(ServiceClient& client, const PageContext& context,
                                                           ActiveItem& activeItem, InstallPageInputs inputs,
                                                           QWidget* parent)
    : QWidget(parent), mClient(client), mContext(context), mDevice(activeItem.device()), mInputs(std::move(inputs)) {
  PageFrame frame(this, "SDCardDetectedViewController", QString());
  mInputs.wizard = mInputs.wizardHost();
  for (const Prerequisite& p : mInputs.prerequisites) {
    if (p.prerequisiteType() == Prerequisite::RemoveFiles) mRemoveLangPacksPrereq = p;
    else if (p.prerequisiteType() == Prerequisite::ConfirmSd) mSdCardPrereq = p;
    else mHasOtherOptions = true;
  }
  frame.title(localizedString(QStringLiteral("SDDetectedHeader")), "headerText", title_level::kPage)->setWordWrap(true);
  const bool microSd = hasMicroSdSlot(mDevice);
  const QString aCard = localizedString(microSd ? QStringLiteral("AMicroSDCard") : QStringLiteral("AnSDCard"));
  const QString theCard = localizedString(microSd ? QStringLiteral("TheMicroSDCard") : QStringLiteral("TheSDCard"));
  const QString message = fillText(QStringLiteral("SDDetectedMessage"),
                                   {aCard, mDevice ? mDevice->model() : QString(), contentName(), theCard});
  frame.message(messageWithNote(message, QStringLiteral("SDDetectedNote")), "messageText", Qt::RichText);
  frame.column()->addStretch();
  const bool seeOthers = !mInputs.isWebInstall && (mRemoveLangPacksPrereq || mHasOtherOptions);
  QPushButton* continueButton = button(this, "continueButton", QStringLiteral("Continue"));
  QPushButton* dontUseButton =
      button(this, "dontUseButton", seeOthers ? QStringLiteral("SeeOtherOptions") : QStringLiteral("Cancel"));
  QPushButton* cancelButton = button(this, "cancelButton", QStringLiteral("Cancel"));
  frame.addCancelButton(cancelButton, nullptr);
  cancelButton->setVisible(seeOthers);
  frame.addButton(dontUseButton, nullptr);
  frame.addButton(continueButton, nullptr);
  connect(continueButton, &QPushButton::clicked, this, &SDCardDetectedViewController::continueUpdate);
  connect(dontUseButton, &QPushButton::clicked, this, &SDCardDetectedViewController::dontUseCard);
  connect(cancelButton, &QPushButton::clicked, this, &SDCardDetectedViewController::cancel);
}

quint32 SDCardDetectedViewController::unit() const { return mDevice ? mDevice->unitID() : mInputs.unitID; }

QString SDCardDetectedViewController::contentName() const {
  const QStringList parts = mSdCardPrereq ? mSdCardPrereq->regionPartNumbers().value_or(QStringList()) : QStringList();
  if (!parts.isEmpty())
    for (const MapContentPtr& content : mInputs.update.contents())
      if (content && content->partNumber() == parts.first()) return content->displayName();
  return mInputs.progressDisplayName;
}

void SDCardDetectedViewController::continueUpdate() {
  if (mDone) return;
  mDone = true;
  ensureDeviceConnected(mClient, unit(), this, [=, this](bool connected) {
    if (!connected) {
      mInputs.wizard->cancelWizard();
      return;
    }
    DLOG_INFO("Continuing update {} with SD install option", mInputs.update.updateKey().identifier());
    ContinueMapUpdateRequest request;
    request.setUnitID(unit());
    request.setToken(mInputs.token);
    request.setAllowSDInstall(true);
    if (mSdCardPrereq) {
      const QStringList parts = mSdCardPrereq->regionPartNumbers().value_or(QStringList());
      if (!parts.isEmpty()) request.setPartNumber(parts.first());
    }
    if (IPCServiceProtocol* service = mClient.service()) service->continueMapUpdate(request);
    mInputs.wizard->navigateToNextStep();
  });
}

template <typename Door>
void SDCardDetectedViewController::openPage(const InstallPageInputs& inputs) {
  mDone = true;
  mInputs.wizard->insertAndNavigateToPage(doors::open<Door>(mContext, inputs));
}

void SDCardDetectedViewController::dontUseCard() {
  if (mDone) return;
  DLOG_INFO("User doesn't want to use SD for update {}", mInputs.update.updateKey().identifier());
  if (mInputs.isWebInstall) return cancel();
  if (mRemoveLangPacksPrereq) {
    DLOG_INFO("Continuing to ChooseLanguageViewController");
    InstallPageInputs language = mInputs.forNextPage();
    language.prerequisites = {*mRemoveLangPacksPrereq};
    return openPage<doors::ChooseLanguagePage>(language);
  }
  if (mHasOtherOptions) {
    DLOG_INFO("Continuing to interrogator");
    return openPage<doors::InterrogatorPage>(mInputs.forNextPage());
  }
  cancel();
}

void SDCardDetectedViewController::cancel() {
  if (mDone) return;
  mDone = true;
  DLOG_INFO("Canceling update");
  mInputs.wizard->cancelWizard();
}

// ---- The partner head unit has no card that fits

AutoOemSDSpaceErrorViewController::AutoOemSDSpaceErrorViewController(const PageContext& context, ActiveItem& activeItem,
                                                                     InstallPageInputs inputs, QWidget* parent)
    : QWidget(parent), mDevice(activeItem.device()), mInputs(std::move(inputs)), mBanner(context.notificationCenter) {
  PageFrame frame(this, "AutoOemSDSpaceErrorViewController", QString());
  mInputs.wizard = mInputs.wizardHost();
  frame.message(fillText(QStringLiteral("KenwoodSDSpaceErrorMessage"),
                         {UpdateUtilities::getFriendlyUpdateSize(mInputs.update.totalContentSize())}),
                "messageField");
  frame.column()->addStretch();
  // A link: a flat button drew its title as plain text.
  auto* linkButton = new LinkButton(localizedString(QStringLiteral("KenwoodSDSpaceErrorLink")), this);
  linkButton->setObjectName(QStringLiteral("linkButton"));
  linkButton->setVisible(mDevice && mDevice->capabilities() &&
                         mDevice->capabilities()->marketSegment() == kAutoOemMarketSegment);
  frame.buttonRow()->insertWidget(0, linkButton);
  QPushButton* cancelButton = frame.addButton(button(this, "cancelButton", QStringLiteral("Cancel")), nullptr);
  connect(linkButton, &QPushButton::clicked, this, &AutoOemSDSpaceErrorViewController::viewInstructions);
  connect(cancelButton, &QPushButton::clicked, this, &AutoOemSDSpaceErrorViewController::cancelUpdate);
  mBanner.post(mDevice ? mDevice->unitID() : mInputs.unitID, QStringLiteral("UnableToInstallNotification"),
               kBannerDisplayError);
}

void AutoOemSDSpaceErrorViewController::viewInstructions() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kAutoOemMapInstructionsURLKey));
}

void AutoOemSDSpaceErrorViewController::cancelUpdate() {
  mBanner.dismiss();
  mInputs.wizard->cancelWizard();
}
