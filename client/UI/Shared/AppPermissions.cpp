#include "client/UI/Shared/AppPermissions.h"

#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QPushButton>
#include <memory>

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
  QString body = fillPlaceholders(text("ZantrioPermissionBody"), {appName}) + QStringLiteral("\n\n");
  for (const QString& permission : permissions) {
    const QString key = permissionKey(permission);
    if (!key.isEmpty()) body += localizedString(key) + QLatin1Char('\n');
  }
  return body;
}

AppPermissionsWindowController::AppPermissionsWindowController(const QString& appName, const QStringList& permissions,
                                                               QWidget* parent)
    : QDialog(parent) {
  PageFrame frame(this, kName, text("PermissionsRequired"));
  frame.margins(margin_set::kNotice);
  frame.column()->setSpacing(10);
  mMessage = frame.title(text("PermissionsRequired"), nullptr, title_level::kPod);
  QFont bold = mMessage->font();
  bold.setBold(true);
  mMessage->setFont(bold);
  // The app's name comes from the store: plain text.
  mBody = frame.message(permissionsBody(appName, permissions).trimmed(), nullptr, Qt::PlainText);
  mBody->setMinimumWidth(360);
  mDontAllow = frame.addButton(new QPushButton(text("DontAllow"), this), nullptr, 0);
  mAllow = frame.addButton(new QPushButton(text("Allow"), this), nullptr, 1);
  // The app gets its rights only when the user presses Allow: Return and Escape both decline.
  mAllow->setAutoDefault(false);
  mDontAllow->setDefault(true);
}

void askPermissions(const AppItem& app, QWidget* asker, std::function<void(bool)> decided) {
  auto* window = new AppPermissionsWindowController(app.appName().isEmpty() ? app.displayName() : app.appName(),
                                                    app.permissions(), asker);
  DialogRunner::shared().open(window, asker, [decided = std::move(decided)](int code) { decided(code != 0); });
}
