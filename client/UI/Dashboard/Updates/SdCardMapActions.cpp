#include "client/UI/Dashboard/Updates/SdCardMapActions.h"

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace sd_card_maps {

namespace {

// Sign-in with the create-account option shown.
constexpr int kSignInState = 4;
// Writing to the card, in kilobytes a second.
constexpr double kCardInstallRate = 2000.0;
// What a URL query may hold unescaped besides letters, digits and "-._~".
constexpr char kQueryAllowed[] = "!$&'()*+,;=:@/?";

}  // namespace

quint64 contentSize(const std::optional<SdCardMap>& map) {
  if (!map) return 0;
  quint64 size = 0;
  for (const UpdatableSdCardFiles& file : map->files())
    for (const DeliverableOption& option : file.deliverableOptions()) size += option.sizeInBytes();
  return size;
}

double installSeconds(quint64 size, ServiceClient& client) {
  IPCServiceProtocol* service = client.service();
  const double rate = service ? service->historicalDownloadRate() : 0.0;
  return UpdateUtilities::calculateInstallTimeForSize(size, rate, kCardInstallRate, true);
}

QVariantList licenceUrls(const QStringList& texts) {
  QVariantList urls;
  for (const QString& address : texts) {
    QUrl url(address, QUrl::StrictMode);
    // An address that is already a URL keeps its escapes; only one that is not gets escaped.
    if (!url.isValid() || url.isEmpty())
      url = QUrl(QString::fromLatin1(QUrl::toPercentEncoding(address, kQueryAllowed)), QUrl::StrictMode);
    if (url.isValid() && !url.isEmpty()) urls << url;
    else DLOG_WARN("SdCardMapActions - a licence address of the map is no URL; it is left out");
  }
  return urls;
}

bool fitsOnCard(const std::optional<SdCardMap>& map, const QString& uniqueCardId, ServiceClient& client,
                QWidget* parent) {
  const quint64 size = contentSize(map);
  IPCServiceProtocol* service = client.service();
  const quint64 capacity = service ? service->getUpdatableSdCardCapacity(uniqueCardId) : 0;
  if (capacity >= size) return true;
  auto* message = new SingleOptionMessageViewController(text("NotEnoughFreeSpace"), text("NotEnoughSpaceOnSdForMap"),
                                                        text("Cancel"));
  DialogRunner::shared().open(new ModalWindowController(message, false, parent ? parent->window() : nullptr), parent);
  return false;
}

void openIntroPage(const SdCardMap& map, NavigationController& navController, BannerBar& notificationCenter,
                   ServiceClient& client, std::function<void(bool pushed)> done) {
  using namespace update_pages;
  const UpdateRequest request = UpdateRequest::sdCardMapInstallRequest(QVariant::fromValue(map));
  QPointer<QWidget> intro = doors::open<doors::UpdateIntroPage>(
      PageContext{&navController, &notificationCenter}, {.updateRequest = request, .isGolfSoftwareUpdateOnly = false});
  if (!intro) {
    if (done) done(false);
    return;
  }
  QPointer<NavigationController> nav(&navController);
  EulaAgent::sharedInstance().showEulaModalForUrls(licenceUrls(map.eulaUrls()), client,
                                                   [nav, intro, done = std::move(done)](bool cancelled) {
                                                     const bool push = !cancelled && nav && intro;
                                                     if (push) nav->pushViewController(intro, true);
                                                     else if (intro) intro->deleteLater();
                                                     if (done) done(push);
                                                   });
}

void showServerErrorAlert(QWidget* parent) {
  AlertSpec alert;
  alert.messageKey = QStringLiteral("ServerErrorTitle");
  alert.informativeKey = QStringLiteral("TemporaryServerErrorBody");
  alert.buttonKeys = {QStringLiteral("OK")};
  DialogRunner::shared().ask(alert, parent);
}

void showRegistrationFailedAlert(QWidget* parent) {
  AlertSpec alert;
  alert.messageKey = QStringLiteral("SdCardRegistrationFailed");
  alert.informativeKey = QStringLiteral("TemporaryServerErrorBody");
  alert.buttonKeys = {QStringLiteral("OK")};
  DialogRunner::shared().ask(alert, parent);
}

void signInAndRegister(QWidget* parent, ServiceClient& client, const QString& uniqueCardId,
                       std::function<void(std::optional<SignedInAccount>)> done) {
  QDialog* sheet =
      doors::open<doors::StoreSignInWindow>(parent ? parent->window() : nullptr, {.ssoState = kSignInState});
  if (!sheet) return done(std::nullopt);
  QPointer<QWidget> owner(parent);
  safeBeginSheet(sheet, parent, [owner, &client, uniqueCardId, done = std::move(done)](QDialog* ended, int code) {
    const std::optional<ITServicesData> signIn = storeSignInOf(ended);
    const SignedInAccount account =
        signIn ? SignedInAccount{store_sign_in::customerGuid(*signIn), signIn->email()} : SignedInAccount{};
    ended->deleteLater();
    if (!owner) return;
    if (code != 1 || account.customerGuid.isEmpty()) return done(std::nullopt);
    QTimer::singleShot(0, owner, [owner, &client, uniqueCardId, account, done] {
      if (!owner) return;
      if (IPCServiceProtocol* service = client.service()) {
        service->setUpdatableSdCardCustomer(uniqueCardId, account.customerGuid, account.email);
        service->registerUpdatableSdCard(uniqueCardId, account.customerGuid);
      }
      done(account);
    });
  });
}

void CardRegistration::start() {
  mRegisteredFromThisView = true;
  if (!mCard.customerGuid().isNull()) return mRegistered();
  QPointer<QWidget> owner(mOwner);
  signInAndRegister(mOwner, mClient, mCard.uniqueCardId(), [this, owner](std::optional<SignedInAccount> account) {
    if (!owner) return;
    if (!account) {
      mRegisteredFromThisView = false;
      return;
    }
    mCard.setCustomerGuid(account->customerGuid);
    mCard.setCustomerEmail(account->email);
  });
}

void CardRegistration::registrationAnswered(bool success) {
  if (!mRegisteredFromThisView) return;
  if (!success) {
    // The card does not belong to the account: nothing is bought or installed for it.
    DLOG_WARN("SdCardMapActions - the card was not registered to the account");
    mRegisteredFromThisView = false;
    showRegistrationFailedAlert(mOwner ? mOwner->window() : nullptr);
    return;
  }
  mRegistered();
}

CardPodListening::CardPodListening(ServiceClient& client, std::shared_ptr<IPCClientListener> listener)
    : mClient(client), mOwn(client, std::move(listener)) {}

void CardPodListening::start() {
  mOwn.start();
  ServiceClient& shared = ServiceClient::shared();
  if (&shared == &mClient) return;
  if (!mShared) mShared.emplace(shared, mOwn.listener());
  mShared->start();
}

void CardPodListening::stop() {
  mOwn.stop();
  mShared.reset();
}

QWidget* checkingForUpdatesView(QWidget* container) {
  auto* view = new QWidget(container);
  view->setObjectName(QStringLiteral("checkingForUpdatesView"));
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(pageLabel(localizedString(QStringLiteral("CheckingForUpdates")), view, "checkingForUpdatesLabel"));
  return view;
}

QLabel* addVersionRow(QVBoxLayout* layout, QWidget* view, QWidget* trailing) {
  auto* row = new QHBoxLayout;
  // "Version:" and the version read as one text, one space apart.
  auto* pair = new QHBoxLayout;
  QLabel* label = pageLabel(localizedString(QStringLiteral("Version")), view, "versionLabel");
  pair->setSpacing(label->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  pair->addWidget(label);
  QLabel* value = pageLabel({}, view, "versionValue");
  pair->addWidget(value, 1);
  row->addLayout(pair, 1);
  if (trailing) row->addWidget(trailing);
  layout->addLayout(row);
  return value;
}

}  // namespace sd_card_maps
