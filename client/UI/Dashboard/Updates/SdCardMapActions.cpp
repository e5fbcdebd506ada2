#include "client/UI/Dashboard/Updates/SdCardMapActions.h"

#include "client/Operations/UpdateRequest.h"
#include "client/UI/EULA/EulaAgent.h"
#include "client/UI/NavigationController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Update/UpdatePageArguments.h"
#include "client/UI/Util/DialogRunner.h"
#include "client/UI/Util/MessagePages.h"
#include "client/UI/Util/ModalWindowController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/UpdateUtilities.h"
#include "platform/Log.h"

#include <QPointer>

namespace sd_card_maps {

namespace {

// Writing to the card, in kilobytes a second.
constexpr double kCardInstallRate = 2000.0;
// What a URL query may hold unescaped besides letters, digits and "-._~".
constexpr char kQueryAllowed[] = "!$&'()*+,;=:@/?";

QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }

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
  ModalWindowController window(message, false, parent ? parent->window() : nullptr);
  DialogRunner::shared().runModal(window);
  window.close();
  return false;
}

void openIntroPage(const SdCardMap& map, NavigationController& navController, BannerBar& notificationCenter,
                   ServiceClient& client, std::function<void(bool pushed)> done) {
  using namespace update_pages;
  const UpdateRequest request = UpdateRequest::sdCardMapInstallRequest(QVariant::fromValue(map));
  QPointer<QWidget> intro = PageFactory::createPage(
      QStringLiteral("UpdateIntroViewController"), PageContext{&navController, &notificationCenter},
      {{key(kUpdateRequest), QVariant::fromValue(request)}, {key(kGolfSoftwareOnly), false}});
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
  DialogRunner::shared().runAlert(alert, parent);
}

}  // namespace sd_card_maps
