#include "client/UI/Shared/ZantrioAppActions.h"

#include "DeviceLib/DeviceErrors.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SSOUtilities.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/URLRequest.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <type_traits>
#include <variant>

namespace zantrio_actions {

namespace {

QuerySender& sender() {
  static QuerySender installed;
  return installed;
}

}  // namespace

void setQuerySender(QuerySender installed) { sender() = std::move(installed); }

const QuerySender& querySender() { return sender(); }

namespace {

AlertSpec okAlert(const char* message, const QString& informative = {}) {
  AlertSpec alert{QString::fromLatin1(message), QString(), {QStringLiteral("OkButton")}};
  alert.informativeText = informative;
  return alert;
}

}  // namespace

std::optional<ReadAppSettingsResponse> readAnswer(const DeviceOpProgress& progress, QWidget* page,
                                                  std::function<void()> told) {
  const auto* response = progress.info().responseAs<ReadAppSettingsResponse>();
  if (progress.phase() == kPhaseSucceeded && response) return *response;
  DialogRunner::shared().ask(
      {QStringLiteral("GenericErrorTitle"), QStringLiteral("GenericErrorMessage"), {QStringLiteral("OkButton")}}, page,
      [told = std::move(told)](int) { told(); });
  return std::nullopt;
}

QList<ClientAppModelPtr> modelsFromRead(const ReadAppSettingsResponse& read, quint64& deviceFreeSpace) {
  QList<ClientAppModelPtr> models;
  for (const ZantrioApp& app : read.preloadedApps()) {
    auto model = std::make_shared<ClientAppModel>(ClientAppModel::DeviceApp(app));
    model->setAppItem(AppItem::initWithAppId(app.appId(), app.appName(), app.appType(), 0));
    model->setIsInstalled(!app.isDisabled());
    models << model;
  }
  quint64 storeSizes = 0;
  for (const StoreApp& app : read.storeApps()) {
    auto model = std::make_shared<ClientAppModel>(ClientAppModel::DeviceApp(app));
    model->setIsInstalled(true);
    storeSizes += app.size();
    models << model;
  }
  deviceFreeSpace = read.deviceFreeSpace() + storeSizes;
  return models;
}

QUrl storeURL(const ClientDevice& device) {
  return query::resolve(
      QStringLiteral("ostrel?sku=%1&unitId=%2").arg(encodeComponent(device.softwarePartNumber())).arg(device.unitID()),
      ServerUtil::zantrioWebsiteUrl());
}

void handleStoreListError(const Error& error, QWidget* page, const std::function<void()>& again,
                          const std::function<void()>& leave) {
  DLOG_WARN("GetDownloadedAppItems Failed (Error Code: {})", error.code());
  if (error.code() == kHttpStatusUnauthorized) {
    QPointer<QWidget> alive(page);
    SSOUtilities::showMissingOAuthAlert(
        page ? page->window() : nullptr,
        [alive, again, leave](const std::optional<int>& signedIn, const std::optional<Error>&) {
          if (!alive) return;
          if (signedIn) again();
          else leave();
        });
    return;
  }
  // The page leaves once the user has read why.
  const AlertSpec alert = error.code() == kVastelIncorrectComputerTimeError
                              ? AlertSpec{QStringLiteral("IncorrectTimeTitle"),
                                          QStringLiteral("IncorrectTimeBody"),
                                          {QStringLiteral("OkButton")}}
                              : okAlert("ServerError");
  DialogRunner::shared().ask(alert, page, [leave](int) { leave(); });
}

bool checkIfAppFits(const QList<ClientAppModelPtr>& models, const ClientDevice* device, quint64 deviceFreeSpace,
                    const AppItem& app, QWidget* parent) {
  quint64 count = 0, sum = 0;
  for (const ClientAppModelPtr& model : models) {
    if (!(model->isInstalled() || model->isInstalling()) || model->isPreloaded()) continue;
    ++count;
    const std::optional<AppItem> item = model->appItem();
    sum += item ? item->appSizeInBytes() : 0;
  }
  const QString name = device ? device->model() : QString();
  const quint32 limit = device ? device->maxInstallApps() : 0;
  if (count >= limit) {
    DialogRunner::shared().ask(
        okAlert("AppLimitReached", fillPlaceholders(text("AppLimitReachedBody"), {name, QString::number(limit)})),
        parent);
    return false;
  }
  const quint64 room = std::min<quint64>(deviceFreeSpace, device ? device->appsDiskSpace() : 0);
  const quint64 available = sum > room ? 0 : room - sum;
  if (app.appSizeInBytes() <= available) return true;
  DialogRunner::shared().ask(okAlert("StorageLimitReached", fillPlaceholders(text("StorageLimitReachedBody"), {name})),
                             parent);
  return false;
}

WriteAppSettingsRequest buildWriteSettingsRequest(const QList<ClientAppModelPtr>& models,
                                                  const QStringList& orderedAppIds, quint32 unitId) {
  QVariantList apps;
  const auto writeBuiltIn = [&apps](ClientAppModel& model) {
    const auto deviceApp = model.zantrioApp();
    const ZantrioApp& old = ClientAppModel::common(*deviceApp);
    const std::optional<AppItem> item = model.appItem();
    ZantrioApp record(model.appId(), item ? item->appName() : old.appName(), old.fileName(),
                      item ? item->appType() : old.appType(), !model.isInstalled(), old.nativeAppId(),
                      old.isFavorite());
    model.setZantrioApp(ClientAppModel::DeviceApp(record));
    apps << QVariant::fromValue(record);
  };
  for (const QString& appId : orderedAppIds) {
    QList<ClientAppModelPtr> same;
    for (const ClientAppModelPtr& model : models) {
      if (model->appId() == appId) same << model;
    }
    if (same.isEmpty()) continue;
    if (same.size() == 1) {
      ClientAppModel& model = *same.first();
      if (model.isPreloaded()) writeBuiltIn(model);
      else if (model.isInstalled() && model.zantrioApp()) apps << ClientAppModel::variant(*model.zantrioApp());
      continue;
    }
    const auto written = [&apps, &appId] {
      return std::any_of(apps.cbegin(), apps.cend(), [&appId](const QVariant& app) {
        return app.canConvert<StoreApp>() ? app.value<StoreApp>().appId() == appId
                                          : app.value<ZantrioApp>().appId() == appId;
      });
    };
    for (const ClientAppModelPtr& model : std::as_const(same)) {
      if (model->isPreloaded()) {
        writeBuiltIn(*model);
        continue;
      }
      const auto deviceApp = model->zantrioApp();
      if (!model->isInstalled() || !deviceApp) continue;
      const qint32 type = ClientAppModel::common(*deviceApp).appType();
      if (type == kZantrioAppTypeApplication) {
        if (!written()) apps << ClientAppModel::variant(*deviceApp);
        break;
      }
      if (type == kZantrioAppTypeWidget) {
        // The widget part follows the app part; a widget that is the app's only part on the
        // device stays in the configuration too (leaving it out would remove it).
        const bool appPart = std::any_of(same.cbegin(), same.cend(), [](const ClientAppModelPtr& other) {
          const auto otherApp = other->zantrioApp();
          return other->isInstalled() && otherApp &&
                 ClientAppModel::common(*otherApp).appType() == kZantrioAppTypeApplication;
        });
        if (written() || !appPart) apps << ClientAppModel::variant(*deviceApp);
        break;
      }
    }
  }
  return WriteAppSettingsRequest(OrderedApp::fromVariants(apps), unitId);
}

bool comesBefore(const ClientAppModel& a, const ClientAppModel& b, const QStringList& orderedAppIds) {
  if (a.isInstalled() != b.isInstalled()) return a.isInstalled();
  if (a.isPreloaded() != b.isPreloaded()) return a.isPreloaded();
  const std::optional<AppItem> ia = a.appItem(), ib = b.appItem();
  if (a.isPreloaded()) {
    const qint32 ta = ia ? ia->appType() : 0, tb = ib ? ib->appType() : 0;
    if (ta != tb) return ta > tb;
    const auto position = [&orderedAppIds](const QString& appId) {
      const qsizetype at = orderedAppIds.indexOf(appId);
      return at < 0 ? orderedAppIds.size() : at;
    };
    return position(a.appId()) < position(b.appId());
  }
  return (ia ? ia->appSizeInBytes() : 0) > (ib ? ib->appSizeInBytes() : 0);
}

std::shared_ptr<ServerRequest> loadIcons(const AppItemsById& items, QWidget* page,
                                         std::function<void(const AppItemsById&)> loaded, std::function<void()> leave) {
  QPointer<QWidget> self(page);
  return send(std::make_shared<GetAppsIconsDelegate>(items.keys()),
              [self, items, loaded = std::move(loaded), leave = std::move(leave)](
                  const std::optional<QVariantMap>& icons, const std::optional<Error>& error) {
                if (!self) return;
                if (error || !icons) {
                  DLOG_WARN("GetAppsIcons Failed (Error Code: {})", error ? error->code() : 0);
                  DialogRunner::shared().ask(okAlert("ServerError"), self, [leave](int) { leave(); });
                  return;
                }
                AppItemsById withIcons = items;
                for (auto it = withIcons.begin(); it != withIcons.end(); ++it)
                  it->setIconUrl(icons->value(it.key()).toString());
                loaded(withIcons);
              });
}

QList<OperationToken> startUninstall(IPCServiceProtocol& service, const ClientDevice& device, ClientAppModel& model,
                                     const AppItem& item, const std::function<void()>& leaveOrder,
                                     const std::function<WriteAppSettingsRequest()>& configuration) {
  QList<OperationToken> tokens;
  const auto started = [&tokens](const std::optional<OperationToken>& token) {
    if (token) tokens << *token;
  };
  const std::optional<ClientAppModel::DeviceApp> deviceApp = model.zantrioApp();
  model.setIsInstalled(false);
  const QString fileName = deviceApp ? ClientAppModel::common(*deviceApp).fileName() : QString();
  if (fileName.isEmpty()) {
    started(service.startWriteAppSettings(configuration()));
    return tokens;
  }
  leaveOrder();
  const WriteAppSettingsRequest remaining = configuration();
  started(std::visit(
      [&](const auto& app) {
        if constexpr (std::is_same_v<std::decay_t<decltype(app)>, StoreApp>)
          return service.startDeleteStoreApp(app, remaining);
        else return service.startDeleteZantrioApp(app, remaining);
      },
      *deviceApp));
  if (item.hasSettings()) {
    if (const auto path = StoreAppHelper::getSettingsFilePathForApp(fileName, device)) {
      DLOG_INFO("Removing Store Zantrio item {} Settings {}", item.displayName(), *path);
      started(service.startDeleteFile(*path, device.unitID()));
    }
  }
  return tokens;
}

std::shared_ptr<ServerRequest> removeFromStoreList(quint32 unitId, const QString& appId, QWidget* page,
                                                   StoreItemViewController* row, std::function<void()> removed) {
  QPointer<QWidget> self(page);
  QPointer<StoreItemViewController> target(row);
  return send(std::make_shared<RemoveZantrioAppsDelegate>(unitId, QStringList{appId}),
              [self, target, removed = std::move(removed)](const std::optional<QJsonDocument>& answer,
                                                           const std::optional<Error>&) {
                if (!self || !target) return;
                if (removedFromStoreList(answer)) removed();
                else target->installFailed();
              });
}

QDialog* openSettings(const ClientAppModel& model, StoreItemViewController* row, QWidget* page, BannerBar* banners) {
  const auto deviceApp = model.zantrioApp();
  if (!deviceApp || ClientAppModel::isPreloaded(*deviceApp)) return nullptr;
  QDialog* sheet = doors::open<doors::AppSettingsWindow>(page, {.app = std::get<StoreApp>(*deviceApp),
                                                                .title = row->displayName(),
                                                                .image = row->image(),
                                                                .notificationCenter = banners});
  if (!sheet) return nullptr;
  DialogRunner::shared().beginSheet(sheet, page, [sheet](int) { sheet->deleteLater(); });
  return sheet;
}

bool removedFromStoreList(const std::optional<QJsonDocument>& answer) {
  bool removed = false;
  for (const QJsonValue& value : answer ? answer->array() : QJsonArray()) {
    const QJsonObject entry = value.toObject();
    const int status = entry.value(QStringLiteral("status")).toInt();
    const QString appId = entry.value(QStringLiteral("appId")).toString();
    switch (status) {
      case 200:
        DLOG_INFO("App {} successfully removed", appId);
        removed = true;
        break;
      case 400: DLOG_ERROR("Illegal argument for app {}", appId); break;
      case 404: DLOG_INFO("RemoveZantrioAppsDelegate: App {} not found", appId); break;
      case 500: DLOG_ERROR("Server error deleting app {}", appId); break;
      default: DLOG_WARN("RemoveZantrioAppsDelegate: Unexpected response for app {}", appId);
    }
  }
  return removed;
}

std::shared_ptr<ServerRequest> installFromStore(OAuthUtil& oauthUtil, quint32 unitId, const ClientAppModelPtr& model,
                                                const AppItem& item, QWidget* page, StoreItemViewController* row,
                                                std::function<void()> startDownload) {
  QPointer<QWidget> self(page);
  QPointer<StoreItemViewController> target(row);
  OAuthUtil* keys = &oauthUtil;
  const auto installed = [self, target, model, unitId, keys, startDownload = std::move(startDownload)](
                             const std::optional<QVariantMap>&, const std::optional<Error>& error) {
    if (!self || !target) return;
    if (error) {
      DLOG_WARN("InstallAppsToZantrio Failed (Error Code: {})", error->code());
      DialogRunner::shared().ask(okAlert("ServerError"), self);
      model->setIsInstalling(false);
      target->installFailed();
      return;
    }
    Error keychainError;
    const std::optional<OAuthInfo> oauth = keys->retrieveInfoForDevice(unitId, &keychainError);
    if (!oauth) {
      DLOG_ERROR("No OAuth info for device: {}", unitId);
      if (!keychainError.domain().isEmpty()) DLOG_ERROR("Error: {}", keychainError.localizedDescription());
      model->setIsInstalling(false);
      target->installFailed();
      return;
    }
    // The service reads the device's sign-in from the shared keychain itself: the record does
    // not cross the connection.
    startDownload();
  };
  return send(std::make_shared<InstallAppsToZantrioDelegate>(unitId, QList<AppItem>{item}), installed);
}

AlertSpec installFailedAlert(const Error& error, const QString& name, const ClientDevice* device) {
  const QString model = device ? device->model() : QString();
  QString why;
  // Cut short: by the lost service, or by the device that left; the store keeps the app for the
  // device's next sync.
  if (error.domain() == QLatin1String(kIPCCallErrorDomain))
    return okAlert("AppInstallFailedTitle", fillPlaceholders(text("AppInstallEndedWithServiceBody"), {name, model}));
  if (error.is(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected))
    return okAlert("AppInstallFailedTitle", fillPlaceholders(text("AppInstallDeviceLeftBody"), {name, model}));
  switch (error.code()) {
    case kVastelAppMessageNotFoundError:
      // The store took the install, but the app has not reached the device's queue.
      why = fillPlaceholders(text("AppInstallNotQueuedBody"), {name});
      break;
    case kVastelAppStorageLimitError: why = fillPlaceholders(text("StorageLimitReachedBody"), {model}); break;
    case kVastelAppCountLimitError:
      why = fillPlaceholders(text("AppLimitReachedBody"),
                             {model, QString::number(device ? device->maxInstallApps() : 0)});
      break;
    default: why = fillPlaceholders(text("AppInstallNotSentBody"), {name}); break;
  }
  return okAlert("AppInstallFailedTitle", why);
}

QString developerLine(const QString& developer) {
  return developer.trimmed().isEmpty() ? QString() : fillPlaceholders(text("ByFormat"), {developer});
}

std::optional<QString> sizeText(quint64 bytes) {
  if (bytes == 0) return std::nullopt;
  return UpdateUtilities::getFriendlyUpdateSize(bytes);
}

bool applySucceededOperation(ClientAppModel& model, const DeviceOpProgress& progress, QStringList& orderedAppIds) {
  const quint64 type = progress.token().operationType();
  const std::optional<AppItem> item = model.appItem();
  const auto old = model.zantrioApp();
  if (type == kOperationTypeSyncDownloadApp && item) {
    const auto* named = progress.info().responseAs<QString>();
    const QString fileName = named ? *named : QString();
    // The app takes the room of the file the device got; the store's listed size where that is not told.
    const quint64 fileSize = progress.info().appFileSize.value_or(0);
    model.setZantrioApp(ClientAppModel::DeviceApp(StoreApp(
        model.appId(), item->appName(), item->appType(), fileName, quint32(item->latestInternalVersionNumber()),
        fileSize > 0 ? fileSize : item->appSizeInBytes(), old && ClientAppModel::common(*old).isFavorite())));
    orderedAppIds.append(model.appId());
    return false;
  }
  if (type != kOperationTypeDeleteZantrioApp) return false;
  const bool builtInWithFile =
      old && ClientAppModel::isPreloaded(*old) && !ClientAppModel::common(*old).fileName().isEmpty();
  return builtInWithFile || model.isSideloaded();
}

}  // namespace zantrio_actions
