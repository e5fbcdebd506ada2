#include "client/UI/Manage/Utilities/ZantrioAppAutoUpdatesViewController.h"

#include "client/UI/Shared/SSOUtilities.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QCheckBox>
#include <QPointer>
#include <QTimer>

ZantrioAppAutoUpdatesViewController::ZantrioAppAutoUpdatesViewController(std::shared_ptr<const ClientDevice> device,
                                                                         OAuthUtil& oauthUtil, QWidget* parent)
    : UtilityPod(QStringLiteral("ZantrioAppAutoUpdatesViewController"), parent),
      mDevice(std::move(device)),
      mOAuthUtil(oauthUtil) {
  setTexts("AutoUpdateApps", nullptr);
  mCheck = new QCheckBox(text("AutoUpdateAppsSetting"), this);
  // Usable once the service's answer is known.
  mCheck->setEnabled(false);
  content()->addWidget(mCheck);
  connect(mCheck, &QCheckBox::clicked, this, &ZantrioAppAutoUpdatesViewController::autoCheck);
  QTimer::singleShot(UIConstants::scaledMilliseconds(0.1), this,
                     &ZantrioAppAutoUpdatesViewController::loadOAuthAndStartCheck);
}

ZantrioAppAutoUpdatesViewController::~ZantrioAppAutoUpdatesViewController() {
  if (mRequest) mRequest->cancel();
}

void ZantrioAppAutoUpdatesViewController::loadOAuthAndStartCheck() {
  if (!mDevice || !mOAuthUtil.deviceHasKinexaAccount(mDevice->unitID())) return;
  Error error;
  mOAuthInfo = mOAuthUtil.retrieveInfoForDevice(mDevice->unitID(), &error);
  if (mOAuthInfo) return getAutoUpdateStatus();
  DLOG_ERROR("Could not get Auth Info for Zantrio apps settings: {}", error.localizedDescription());
  QPointer<ZantrioAppAutoUpdatesViewController> self(this);
  SSOUtilities::showMissingOAuthAlert(window(),
                                      [self](const std::optional<int>& signedIn, const std::optional<Error>&) {
                                        if (self && signedIn) self->loadOAuthAndStartCheck();
                                      });
}

void ZantrioAppAutoUpdatesViewController::getAutoUpdateStatus() {
  if (!mDevice || !mOAuthInfo) return;
  QPointer<ZantrioAppAutoUpdatesViewController> self(this);
  mRequest = performTypedRequest(std::make_shared<GetAutoUpdateZantrioAppsDelegate>(mDevice->unitID(), *mOAuthInfo),
                                 [self](const std::optional<bool>& autoUpdate, const std::optional<Error>& error) {
                                   if (!self) return;
                                   if (autoUpdate) {
                                     self->mCheck->setEnabled(true);
                                     self->mCheck->setChecked(*autoUpdate);
                                     return;
                                   }
                                   if (error) self->handleFailure(*error);
                                 });
}

void ZantrioAppAutoUpdatesViewController::autoCheck(bool wanted) {
  if (!mDevice || !mOAuthInfo) {
    mCheck->setChecked(!wanted);
    return;
  }
  mCheck->setEnabled(false);
  QPointer<ZantrioAppAutoUpdatesViewController> self(this);
  mRequest =
      performTypedRequest(std::make_shared<SetAutoUpdateZantrioAppsDelegate>(mDevice->unitID(), wanted, *mOAuthInfo),
                          [self, wanted](const std::optional<bool>& answer, const std::optional<Error>& error) {
                            if (!self) return;
                            self->mCheck->setEnabled(true);
                            if (answer && !error) {
                              self->mCheck->setChecked(wanted);
                              return;
                            }
                            self->mCheck->setChecked(!wanted);
                            if (error) self->handleFailure(*error);
                          });
}

void ZantrioAppAutoUpdatesViewController::handleFailure(const Error& error) {
  DLOG_ERROR("Error auto update Zantrio apps setting: {}", error.localizedDescription());
  if (error.code() == kHttpStatusUnauthorized) {
    QPointer<ZantrioAppAutoUpdatesViewController> self(this);
    // The sign-in stored a new token: read it, then the setting.
    SSOUtilities::showMissingOAuthAlert(window(),
                                        [self](const std::optional<int>& signedIn, const std::optional<Error>&) {
                                          if (self && signedIn) self->loadOAuthAndStartCheck();
                                        });
  } else if (error.code() == kVastelIncorrectComputerTimeError) {
    DialogRunner::shared().ask(
        AlertSpec{
            QStringLiteral("IncorrectTimeTitle"), QStringLiteral("IncorrectTimeBody"), {QStringLiteral("OkButton")}},
        this);
  }
}
