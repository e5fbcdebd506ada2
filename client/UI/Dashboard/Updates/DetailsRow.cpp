#include "client/UI/Dashboard/Updates/DetailsRow.h"

#include "client/Operations/UpdateItems.h"
#include "client/UI/Dashboard/ClientDeviceConnection.h"
#include "client/UI/Dashboard/QueuePodInstallFlows.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "platform/Log.h"

#include <any>

DetailsSteps DetailsSteps::defaults(ServiceClient& client) {
  DetailsSteps steps;
  steps.ensureConnection = [&client](quint32 unitId, std::function<void(bool)> block) {
    client_device_connection::ensureConnection(unitId, client, std::move(block));
  };
  steps.connectDevice = [&client](quint32 unitId, QObject* asker, std::function<void(bool)> then) {
    ConnectDeviceWindowController::showModalForDevice(unitId, client, asker, [then = std::move(then)](int answer) {
      then(answer == ConnectDeviceWindowController::kConnected);
    });
  };
  steps.askAppPermissions = [](const AppItem& app, QObject* asker, std::function<void(bool)> then) {
    QDialog* window = doors::open<doors::AppPermissionsWindow>(
        nullptr, {.appId = app.appId(), .appName = app.displayName(), .permissions = app.permissions()});
    if (!window) return then(false);
    DialogRunner::shared().open(window, asker, [then = std::move(then)](int answer) { then(answer != 0); });
  };
  steps.sendAppsToStore = [](quint32 unitId, const QList<AppItem>& apps,
                             std::function<void(const std::optional<Error>&)> done) {
    // The block runs on the main thread.
    performTypedRequest(std::make_shared<InstallAppsToZantrioDelegate>(unitId, apps),
                        [done = std::move(done)](const std::optional<QVariantMap>&, const std::optional<Error>& error) {
                          done(error);
                        });
  };
  steps.showAgreements = [&client](const QVariantList& updates, std::function<void(bool)> done) {
    EulaAgent::sharedInstance().showEulaModalForUrls(eulaUrlsOfUpdates(updates), client,
                                                     [done = std::move(done)](bool cancelled) { done(!cancelled); });
  };
  return steps;
}

DetailsSteps& DetailsSteps::shared() {
  static DetailsSteps steps = defaults(ServiceClient::shared());
  return steps;
}

namespace details_rows {

void pushUpdateIntro(NavigationController& navController, BannerBar* notificationCenter, quint32 unitId,
                     const UpdateRequest& request, bool isGolfSoftwareUpdateOnly) {
  QStringList keys;
  for (const QVariant& update : request.allQueuedUpdates()) {
    if (const auto firmware = update_items::firmwareUpdate(update)) {
      keys << firmware->updateKey().partNumber();
    } else if (const auto key = update_items::updateKey(update)) {
      keys << key->identifier();
    }
  }
  QWidget* page = doors::open<doors::UpdateIntroPage>(PageContext{&navController, notificationCenter},
                                                      {.updateRequest = request,
                                                       .isGolfSoftwareUpdateOnly = isGolfSoftwareUpdateOnly,
                                                       .unitId = unitId,
                                                       .updateKeys = keys});
  navController.pushViewController(page, true);
}

bool universalMapsFit(IPCServiceProtocol& service, const UpdateGroup& group, const ClientDevice& device,
                      BannerBar* banners, QWidget* parent, std::function<void()> manageMaps) {
  Error error;
  const bool enough = service.enoughSpaceCheck(group, device, &error);
  if (!error.domain().isEmpty()) {
    DLOG_ERROR("The space for the maps could not be checked: {}", error);
    if (banners)
      banners->postNotification(PageNotification::notificationForDevice(
          device.unitID(), localizedString(QStringLiteral("InstallFailed")), kQueuePodBannerType, kBannerDisplayError));
    return false;
  }
  if (enough) return true;
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("NotEnoughMemoryTitle"),
                                       QStringLiteral("NotEnoughMemoryBody"),
                                       {QStringLiteral("TabMaps"), QStringLiteral("CloseButtonText")}},
                             parent, [manageMaps = std::move(manageMaps)](int answer) {
                               if (answer == 0) manageMaps();
                             });
  return false;
}

namespace {

void askInTurn(QList<AppItem> left, QList<AppItem> allowed, const QPointer<QObject>& asker,
               const AskAppPermissions& ask, const std::function<void(const QList<AppItem>&)>& done) {
  while (!left.isEmpty() && !left.first().permisionsChanged()) allowed << left.takeFirst();
  if (left.isEmpty()) return done(allowed);
  if (!asker) return;  // the page that asked has gone
  const AppItem app = left.takeFirst();
  ask(app, asker, [left, allowed, asker, ask, done, app](bool yes) mutable {
    if (yes) allowed << app;
    askInTurn(left, allowed, asker, ask, done);
  });
}

}  // namespace

void allowedApps(const QList<AppItem>& apps, QObject* asker, const AskAppPermissions& ask,
                 std::function<void(const QList<AppItem>&)> done) {
  askInTurn(apps, {}, asker, ask, done);
}

std::optional<AppItem> appItem(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<AppItem>()) return std::nullopt;
  return value.value<AppItem>();
}

QString changeLogLines(const QStringList& texts) {
  QString lines;
  for (const QString& text : texts) {
    if (!text.isEmpty()) lines += QStringLiteral("\u2022 %1\n").arg(text);
  }
  return lines;
}

}  // namespace details_rows
