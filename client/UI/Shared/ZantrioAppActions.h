#pragma once
// What the pages that list a device's watch apps (the watch-app page and the music page's apps
// tab) do alike: the models made from the service's read of the device's apps, the answer to a
// failed store list, the fit check, the configuration written with an install or removal, the
// store's install followed by the download to the device, the store list's removal answer, and
// what a finished operation changes in its model.
//
// Everything here runs on the main thread; the alerts go through the dialog runner.

#include "client/UI/Shared/ClientAppModel.h"
#include "client/Util/DialogRunner.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/Error.h"

#include <QJsonDocument>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class BannerBar;
class IPCServiceProtocol;
class OAuthUtil;
class QDialog;
class ServerRequest;
class ServiceClient;
class StoreItemViewController;

namespace zantrio_actions {

// Sends the store queries of these pages (the list, icons, installs and removals, the signed-in
// store address): the block gets the query's result as the request layer gives it. None: the
// request layer. The UI harness answers them itself.
using QuerySender = std::function<void(std::shared_ptr<ServerRequestDelegate> query, ServerRequestBlock done,
                                       std::shared_ptr<const ServicesOAuthInfo> oauthInfo)>;
void setQuerySender(QuerySender sender);
const QuerySender& querySender();

// Sends a query of these pages; the completion gets its result, of the query's own type, on the
// main thread. The request, to cancel it (none when the harness answers).
template <class Query>
std::shared_ptr<ServerRequest> send(std::shared_ptr<Query> query, TypedRequestBlock<typename Query::Result> completion,
                                    std::shared_ptr<const ServicesOAuthInfo> oauthInfo = nullptr) {
  if (const QuerySender& sender = querySender()) {
    sender(std::move(query), unpackingBlock<typename Query::Result>(std::move(completion)), std::move(oauthInfo));
    return nullptr;
  }
  return performTypedRequest(std::move(query), std::move(completion), false, std::move(oauthInfo));
}

// The answer of a completed read of the device's apps; none when the read failed, which the user
// is told: `told` runs once the user has read it.
std::optional<ReadAppSettingsResponse> readAnswer(const DeviceOpProgress& progress, QWidget* page,
                                                  std::function<void()> told);

// One model per app of the read: the built-in apps (installed unless disabled) and the store
// apps on the device. `deviceFreeSpace` becomes the device's free space plus the sizes of those
// store apps, the space apps may take.
QList<ClientAppModelPtr> modelsFromRead(const ReadAppSettingsResponse& read, quint64& deviceFreeSpace);

// The store's page for the device.
QUrl storeURL(const ClientDevice& device);

// The store list failed: without a sign-in the user is asked for one (`again` once signed in,
// else `leave`); a wrong clock or any other failure is told, then `leave`.
void handleStoreListError(const Error& error, QWidget* page, const std::function<void()>& again,
                          const std::function<void()>& leave);

// Whether `app` may be installed next to the installed and installing apps that did not come
// with the device: their number below the device's limit, the app's size within the space left.
// Tells the user why not.
bool checkIfAppFits(const QList<ClientAppModelPtr>& models, const ClientDevice* device, quint64 deviceFreeSpace,
                    const AppItem& app, QWidget* parent);

// The complete configuration of the device, in its order: every built-in app (disabled when not
// installed, its record in the model replaced by the one written) and every installed app.
WriteAppSettingsRequest buildWriteSettingsRequest(const QList<ClientAppModelPtr>& models,
                                                  const QStringList& orderedAppIds, quint32 unitId);

// Whether `a` comes before `b` in a list of apps: installed ones first, then built-in ones (the
// higher app type first, then in the device's order), then the larger first.
bool comesBefore(const ClientAppModel& a, const ClientAppModel& b, const QStringList& orderedAppIds);

// Asks the store for the icon addresses of `items` and hands them on with their addresses set; a
// failure is told, then `leave`.
std::shared_ptr<ServerRequest> loadIcons(const AppItemsById& items, QWidget* page,
                                         std::function<void(const AppItemsById&)> loaded, std::function<void()> leave);

// Takes an installed app off the device: its deletion with the configuration (`leaveOrder` takes
// it out of the device's order first) and, when it has settings, the deletion of its settings
// file; for a built-in app without a file only the configuration, with the app disabled. The
// model is no longer installed. Gives the tokens of the operations started.
QList<OperationToken> startUninstall(IPCServiceProtocol& service, const ClientDevice& device, ClientAppModel& model,
                                     const AppItem& item, const std::function<void()>& leaveOrder,
                                     const std::function<WriteAppSettingsRequest()>& configuration);

// Takes the app off the user's store list: `removed` runs when the store says so (page and row
// alive), else the row fails.
std::shared_ptr<ServerRequest> removeFromStoreList(quint32 unitId, const QString& appId, QWidget* page,
                                                   StoreItemViewController* row, std::function<void()> removed);

// Opens the settings window of the model's store app as a sheet on the page; null when the app
// is built in or the program has no such window.
QDialog* openSettings(const ClientAppModel& model, StoreItemViewController* row, QWidget* page, BannerBar* banners);

// The store list's answer to a removal, each entry logged: true when one entry says 200.
bool removedFromStoreList(const std::optional<QJsonDocument>& answer);

// Asks the store to install `item` on the device, then, when the device has a sign-in, has the
// page start the download (`startDownload`, while page and row live; the service reads the
// sign-in itself). A failure is told (store) or logged (sign-in); the model stops installing and
// the row fails.
std::shared_ptr<ServerRequest> installFromStore(OAuthUtil& oauthUtil, quint32 unitId, const ClientAppModelPtr& model,
                                                const AppItem& item, QWidget* page, StoreItemViewController* row,
                                                std::function<void()> startDownload);

// The alert that tells why an app's download onto the device failed (the download's error, the
// lost service's or the device's leave), for the app of `name` on `device`.
AlertSpec installFailedAlert(const Error& error, const QString& name, const ClientDevice* device);

// A row's "By <developer>" line; none when the store names no developer.
QString developerLine(const QString& developer);
// A row's size; none while it is not known (the store or the device gives 0).
std::optional<QString> sizeText(quint64 bytes);

// A row's operation succeeded: a download gives the model its device record (with the file name
// the download reports) and puts the app last in `orderedAppIds`. True when the model goes: a
// deleted app that came with a file or from a file.
bool applySucceededOperation(ClientAppModel& model, const DeviceOpProgress& progress, QStringList& orderedAppIds);

}  // namespace zantrio_actions
