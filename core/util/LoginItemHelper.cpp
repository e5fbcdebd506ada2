#include "core/util/LoginItemHelper.h"

#include "core/util/OstrelConstants.h"
#include "platform/Autostart.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/RunningApplications.h"

#include <QFileInfo>

QString LoginItemHelper::loginItemId() { return kApplicationId; }

namespace {
// A program that runs from a CMake build folder (its bin/ beside the build's CMakeCache.txt)
// is no installed program: a login item must never start it.
bool isBuildFolder(const QString& folder) { return QFileInfo::exists(folder + QStringLiteral("/../CMakeCache.txt")); }
}  // namespace

std::optional<QString> LoginItemHelper::serviceURL() {
  const auto& main = platform::Bundle::main();
  const QString folder = main.bundlePath();
  if (main.bundleIdentifier() == kVastelApplicationServiceBundleId) {
    // The service counts as installed when the user interface lies beside it.
    const QString self = folder + QLatin1Char('/') + kServiceProgramName;
    if (QFileInfo(folder + QLatin1Char('/') + kClientProgramName).isExecutable()) return self;
    DLOG_WARN("LoginHelper +serviceURL called from unembedded service {}", self);
    return std::nullopt;
  }
  if (main.bundleIdentifier() == kVastelApplicationClientBundleId) {
    return folder + QLatin1Char('/') + kServiceProgramName;
  }
  DLOG_WARN("LoginHelper +serviceURL called from unknown bundle {}", main.bundleIdentifier());
  return std::nullopt;
}

std::optional<QString> LoginItemHelper::loginItemExists() {
  const auto service = serviceURL();
  if (!service) return std::nullopt;
  auto path = platform::Autostart::programPath(loginItemId());
  if (!path) return std::nullopt;
  if (path->size() >= 2 && path->endsWith(QLatin1Char('/'))) path->chop(1);
  if (*path != *service) return std::nullopt;
  return path;
}

bool LoginItemHelper::canStartAtLogin() {
  const auto service = serviceURL();
  return service && !isBuildFolder(QFileInfo(*service).absolutePath());
}

void LoginItemHelper::setStartAtLogin(bool startAtLogin) {
  const bool exists = loginItemExists().has_value();
  // An entry of an earlier version without its program check is written anew.
  const bool checked = exists && platform::Autostart::tryExecPath(loginItemId()).has_value();
  if (startAtLogin && !checked) {
    const auto service = serviceURL();
    if (!service) return;
    if (isBuildFolder(QFileInfo(*service).absolutePath())) {
      DLOG_INFO("LoginHelper: {} lies in a build folder; no login item is made for it", *service);
      return;
    }
    platform::Autostart::write(loginItemId(), kServiceApplicationName, *service);
  } else if (!startAtLogin && exists) {
    platform::Autostart::remove(loginItemId());
  }
}

bool RunningApplicationUtil::isApplicationRunningWithBundleId(const QString& bundleId) {
  return platform::RunningApplications::isApplicationRunning(bundleId);
}

bool RunningApplicationUtil::terminateApplicationWithBundleId(const QString& bundleId) {
  return platform::RunningApplications::terminateApplication(bundleId);
}
