#include "client/Util/AppPermissions.h"

#include "client/UI/PageFactory.h"
#include "client/UI/Util/DialogRunner.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

QString text(const char* key) { return localizedString(QLatin1String(key)); }

}  // namespace

QString AppPermissionsWindowController::permissionKey(const QString& permission) {
  static const struct {
    const char* name;
    const char* key;
  } table[] = {{"Communications", "ZantrioPermissionNet"},
               {"Fit", "ZantrioPermissionFit"},
               {"Positioning", "ZantrioPermissionGPS"},
               {"Sensor", "ZantrioPermissionSensor"},
               {"Steps", "ZantrioPermissionSteps"},
               {"UserProfile", "ZantrioPermissionKinexa"},
               {"PersistedLocations", "ZantrioPermissionPersistedLocations"},
               {"SensorHistory", "ZantrioPermissionSensorHistory"},
               {"FitContributor", "ZantrioPermissionFitContributor"},
               {"PersistedContent", "ZantrioPermissionPersistedContent"},
               {"Background", "ZantrioPermissionBackground"},
               {"Ant", "ZantrioPermissionAnt"},
               {"PushNotification", "ZantrioPermissionPushNotification"},
               {"SensorLogging", "ZantrioPermissionSensorLogging"},
               {"BluetoothLowEnergy", "ZantrioPermissionBluetoothLowEnergy"},
               {"DataFieldAlert", "ZantrioPermissionDataFieldAlert"}};
  for (const auto& entry : table) {
    if (permission.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return QLatin1String(entry.key);
  }
  return {};
}

QString AppPermissionsWindowController::permissionsBody(const QString& appName, const QStringList& permissions) {
  QString body = UpdateUtilities::formatText(text("ZantrioPermissionBody"), {appName}) + QStringLiteral("\n\n");
  for (const QString& permission : permissions) {
    const QString key = permissionKey(permission);
    if (!key.isEmpty()) body += localizedString(key) + QLatin1Char('\n');
  }
  return body;
}

AppPermissionsWindowController::AppPermissionsWindowController(const QString& appName, const QStringList& permissions,
                                                               QWidget* parent)
    : QDialog(parent) {
  setObjectName(QString::fromLatin1(kName));
  setWindowTitle(text("PermissionsRequired"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(10);
  mMessage = new QLabel(text("PermissionsRequired"), this);
  QFont bold = mMessage->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  mMessage->setFont(bold);
  mBody = new QLabel(permissionsBody(appName, permissions).trimmed(), this);
  mBody->setTextFormat(Qt::PlainText);  // the app's name comes from the store
  mBody->setWordWrap(true);
  mBody->setMinimumWidth(360);
  layout->addWidget(mMessage);
  layout->addWidget(mBody);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  mDontAllow = new QPushButton(text("DontAllow"), this);
  mAllow = new QPushButton(text("Allow"), this);
  mAllow->setDefault(true);
  buttons->addWidget(mDontAllow);
  buttons->addWidget(mAllow);
  layout->addLayout(buttons);
  connect(mAllow, &QPushButton::clicked, this, [this] { endDialog(this, 1); });
  connect(mDontAllow, &QPushButton::clicked, this, [this] { endDialog(this, 0); });
}

void AppPermissionsWindowController::registerWindow() {
  PageFactory::registerWindow(QString::fromLatin1(kName), [](QWidget* parent, const QVariantMap& arguments) {
    return new AppPermissionsWindowController(arguments.value(QStringLiteral("appName")).toString(),
                                              arguments.value(QStringLiteral("permissions")).toStringList(), parent);
  });
}

bool showPermissionsModal(const AppItem& app, QWidget* parent) {
  AppPermissionsWindowController window(app.appName().isEmpty() ? app.displayName() : app.appName(), app.permissions(),
                                        parent);
  return DialogRunner::shared().runModal(window) != 0;
}
