#include "client/UI/AddDevice/Marine/DDMarineChartViewController.h"

#include "client/UI/AddDevice/DDViewProvider.h"
#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/AddDevice/Marine/MarineRegistration.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "core/services/marine/MarineMessages.h"
#include "platform/Log.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace marine_registration;

namespace {

const QString kChartIcon = QStringLiteral("Ostrel_Pod_Icon_Charts_Normal");

}  // namespace

// ---- The chart row

DDMarineChartViewController::DDMarineChartViewController(CardInfo cardInfo, const MarineRowContext& context,
                                                         AddVesselWizardViewController::CardRegistrar registerCards,
                                                         QWidget* parent)
    : DetectedItemViewController(cardInfo.unitID, QStringLiteral("DDMarineChartViewController"), parent),
      mCardInfo(std::move(cardInfo)),
      mContext(context),
      mIpcClient(context.ipcClient ? *context.ipcClient : ServiceClient::shared()),
      mOAuthUtil(context.oAuthUtil ? *context.oAuthUtil : OAuthUtil::sharedInstance()),
      mRegisterCards(registerCards ? std::move(registerCards) : AddVesselWizardViewController::webCardRegistrar()) {
  const AccountPtr account = (context.activeItem ? *context.activeItem : ActiveItem::sharedInstance()).account();
  if (account) mAccount = *account;
  const Frame frame = layOutFrame();
  frame.deviceImage->setObjectName(QStringLiteral("imageView"));
  registerHubImages();
  frame.deviceImage->setPixmap(ostrel_images::image(kChartIcon, {kPictureHeight, kPictureHeight}));
  if (!mCardInfo.graphicUrl.isEmpty()) {
    QPointer<QLabel> view(frame.deviceImage);
    imageFetcher()(QUrl(mCardInfo.graphicUrl), [view](const QImage& image) {
      if (view && !image.isNull())
        view->setPixmap(QPixmap::fromImage(
            image.scaled(kPictureHeight, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
  }
  frame.model->setText(mCardInfo.name);
  frame.texts->insertStretch(0, 1);
  frame.texts->addStretch(1);
  mAddButton = new PrimaryButton(localizedString(QStringLiteral("AddChart")), frame.borderBox);
  mAddButton->setObjectName(QStringLiteral("addButton"));
  frame.row->addWidget(mAddButton);
  connect(mAddButton, &QPushButton::clicked, this, &DDMarineChartViewController::addButtonPressed);
  connect(this, &DetectedItemViewController::addingItemToOstrelChanged, mAddButton,
          [this](bool adding) { mAddButton->setEnabled(!adding && !mWaitingOnServer); });
}

QImage DDMarineChartViewController::shownImage() const { return deviceImage()->pixmap().toImage(); }

void DDMarineChartViewController::addButtonPressed() {
  if (mWaitingOnServer) return;
  if (!mAccount) {
    if (!mContext.navController || !mContext.notificationVC) return;
    AddVesselWizardViewController::Products products;
    products.cardInfo = mCardInfo;
    products.cardImage = shownImage();
    mContext.navController->pushViewController(
        new AddVesselWizardViewController(*mContext.navController, *mContext.notificationVC, std::move(products),
                                          mIpcClient, PendingItem::sharedInstance()),
        true);
    return;
  }
  mWaitingOnServer = true;
  mAddButton->setEnabled(false);
  if (mContext.delegate) mContext.delegate->progressChanged(true);
  QPointer<DDMarineChartViewController> self(this);
  withFreshSignIn(
      mOAuthUtil, *mAccount, this,
      [self] {
        if (self) self->registerCard();
      },
      [self] {
        if (!self) return;
        self->mWaitingOnServer = false;
        self->mAddButton->setEnabled(!self->addingItemToOstrel());
        if (self->mContext.delegate) self->mContext.delegate->progressChanged(false);
      });
}

void DDMarineChartViewController::registerCard() {
  DLOG_INFO("DDMarineChartViewController - registering chart card {}", mCardInfo.unitID);
  QPointer<DDMarineChartViewController> self(this);
  mRegisterCards(mAccount->customerGuid(), {mCardInfo.qmvEncodedString},
                 [self](std::optional<QList<CardRegistration>> registrations) {
                   if (self) self->cardRegistered(registrations);
                 });
}

void DDMarineChartViewController::cardRegistered(const std::optional<QList<CardRegistration>>& registrations) {
  if (!registrations) return displayErrorBannerAndNavigateToDashboard();
  const quint64 status = cardRegistrationStatus(*registrations, mCardInfo.qmvEncodedString);
  if (status == CardRegistrationStatusSuccess || status == CardRegistrationStatusSuccessNoContentAdded) {
    // The service's cached charts and manifests of the account are out of date now.
    if (IPCServiceProtocol* service = mIpcClient.service())
      service->clearCache(ClearCacheRequest(mAccount->customerGuid()));
    return displaySuccessBannerAndNavigateToDashboard();
  }
  if (status != CardRegistrationStatusAlreadyRegistered && status != CardRegistrationStatusFailed)
    return displayErrorBannerAndNavigateToDashboard();
  const QString body = status == CardRegistrationStatusAlreadyRegistered
                           ? QStringLiteral("MarineCardRegistrationFailedAlreadyRegistered")
                           : QStringLiteral("MarineCardRegistrationFailed");
  const QString name = mCardInfo.name;
  const QImage image = shownImage();
  QPointer<QWidget> parent(window());
  navigateToAccount(mAccount->customerGuid());
  QTimer::singleShot(UIConstants::scaledMilliseconds(kFailureWindowDelaySeconds), qApp, [parent, body, name, image] {
    MarineDeviceListWindowController::run(parent, localizedString(QStringLiteral("UnableToRegister")),
                                          localizedString(body), {new MarineDeviceModelViewController(name, image)},
                                          false);
  });
}

void DDMarineChartViewController::displayErrorBannerAndNavigateToDashboard() {
  postErrorBanner(mContext.notificationVC, localizedString(QStringLiteral("RegisterChartError")));
  navigateToAccount(mAccount->customerGuid());
}

void DDMarineChartViewController::displaySuccessBannerAndNavigateToDashboard() {
  postSuccessBanner(mContext.notificationVC, fillText(QStringLiteral("DeviceIsNowRegistered"), {mCardInfo.name}));
  navigateToAccount(mAccount->customerGuid());
}

// ---- The invalid-chart row

DDInvalidChartViewController::DDInvalidChartViewController(DetectedItemId itemId, QWidget* parent)
    : DetectedItemViewController(itemId, QStringLiteral("DDInvalidChartViewController"), parent) {
  const Frame frame = layOutFrame();
  registerHubImages();
  frame.deviceImage->setPixmap(ostrel_images::image(kChartIcon, {kPictureHeight, kPictureHeight}));
  frame.model->setObjectName(QStringLiteral("headerTitle"));
  frame.model->setFont(font());
  frame.model->setWordWrap(true);
  frame.model->setText(localizedString(QStringLiteral("InvalidChart")));
  frame.texts->insertStretch(0, 1);
  frame.texts->addStretch(1);
  mContactCustomerCareButton =
      new QPushButton(localizedString(QStringLiteral("ContactCustomerCareButton")), frame.borderBox);
  mContactCustomerCareButton->setObjectName(QStringLiteral("contactCustomerCareButton"));
  frame.row->addWidget(mContactCustomerCareButton);
  connect(mContactCustomerCareButton, &QPushButton::clicked, this,
          &DDInvalidChartViewController::contactCustomerCareButtonPressed);
}

void DDInvalidChartViewController::contactCustomerCareButtonPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
}
