#include "client/UI/Dashboard/Updates/ZantrioAppUpdateDetailsViewController.h"

#include "client/UI/Dashboard/ActionPodViewController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Format.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
ZantrioAppUpdateDetailsViewController::StoreInstaller& installer() {
  static ZantrioAppUpdateDetailsViewController::StoreInstaller i;
  return i;
}
}  // namespace

void ZantrioAppUpdateDetailsViewController::setStoreInstaller(StoreInstaller i) { installer() = std::move(i); }

void ZantrioAppUpdateDetailsViewController::installWithStore(quint32 unitId, const QList<AppItem>& apps,
                                                             std::function<void(const std::optional<Error>&)> done) {
  // The request keeps itself until its answer is delivered.
  performTypedRequest(
      std::make_shared<InstallAppsToZantrioDelegate>(unitId, apps),
      [done = std::move(done)](const std::optional<QVariantMap>&, const std::optional<Error>& error) { done(error); });
}

QList<AppItem> ZantrioAppUpdateDetailsViewController::updatesOfGroup(const UpdateGroup& group) {
  QList<AppItem> apps;
  const auto& offered = group.zantrioAppUpdates();
  for (auto it = offered.cbegin(); it != offered.cend(); ++it)
    if (it.value().canConvert<AppItem>()) apps << it.value().value<AppItem>();
  return apps;
}

ZantrioAppUpdateDetailsViewController::ZantrioAppUpdateDetailsViewController(std::function<void()> updateTableCells,
                                                                             QList<AppItem> updates,
                                                                             ServiceClient& client,
                                                                             NavigationController& navigationController,
                                                                             ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mUpdateTableCells(std::move(updateTableCells)),
      mUpdates(std::move(updates)),
      mClient(client),
      mNavigationController(navigationController),
      mDevice(activeItem.device()) {
  setObjectName(QStringLiteral("ZantrioAppUpdateDetailsViewController"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(localizedString(QStringLiteral("AppUpdates")), this);
  title->setObjectName(QStringLiteral("titleField"));
  setBoldFont(title);
  layout->addWidget(title);
  const QString versionText = localizedString(QStringLiteral("Version"));
  const QString installText = localizedString(QStringLiteral("Install"));
  for (int i = 0; i < mUpdates.size(); ++i) {
    const AppItem update = mUpdates.at(i);
    auto* row = new QHBoxLayout;
    auto* name = new QLabel(update.displayName().isEmpty() ? update.appName() : update.displayName(), this);
    name->setTextFormat(Qt::PlainText);
    auto* version = new QLabel(QStringLiteral("%1 %2").arg(versionText, update.latestVersionName()), this);
    version->setTextFormat(Qt::PlainText);
    version->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
    auto* button = new QPushButton(installText, this);
    button->setObjectName(QStringLiteral("installButton%1").arg(i));
    // Every app's row has one: a screen reader reads which app it installs.
    button->setAccessibleName(actionOn(installText, name->text()));
    connect(button, &QPushButton::clicked, this, [this, update] { install(update); });
    row->addWidget(name, 1);
    row->addWidget(version);
    row->addWidget(button);
    layout->addLayout(row);
  }
}

void ZantrioAppUpdateDetailsViewController::install(const AppItem& update) {
  DLOG_INFO("ZantrioAppUpdateDetailsViewController - Zantrio App Update Install Pressed");
  if (!mDevice) return;
  const quint32 unit = mDevice->unitID();
  const auto connectAndInstall = [this, unit, update] {
    ensureDeviceConnected(mClient, unit, this, [this, unit, update](bool connected) {
      if (connected) installOnDevice(unit, update);
    });
  };
  if (!update.permisionsChanged()) return connectAndInstall();
  QDialog* permissions = doors::open<doors::AppPermissionsWindow>(
      this, {.appId = update.appId(), .appName = update.displayName(), .permissions = update.permissions()});
  if (!permissions) return;
  DialogRunner::shared().open(permissions, this, [connectAndInstall](int allowed) {
    if (allowed != 0) connectAndInstall();
  });
}

void ZantrioAppUpdateDetailsViewController::installOnDevice(quint32 unit, const AppItem& update) {
  QPointer<ZantrioAppUpdateDetailsViewController> self(this);
  const auto done = [self, unit](const std::optional<Error>& error) {
    if (!self) return;
    if (error) {
      DLOG_WARN("InstallAppsToZantrio Failed (Error Code: {})", error->code());
      DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerError"), {}, {QStringLiteral("OK")}}, self);
      return;
    }
    if (IPCServiceProtocol* service = self->mClient.service()) service->startKinexaSync(unit, true);
    self->mNavigationController.popViewControllerAnimated(true);
  };
  if (installer()) installer()(unit, {update}, done);
  else installWithStore(unit, {update}, done);
}
