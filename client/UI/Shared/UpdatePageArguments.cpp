#include "client/UI/Shared/UpdatePageArguments.h"

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/operation/OperationTypes.h"
#include "platform/Error.h"
#include "platform/VastelErrors.h"

namespace {

// The key of the computer's missing space in a disk-full error.
constexpr char kDiskSpaceNeededKey[] = "com.dodoze.service.diskSpaceNeeded";

}  // namespace

namespace update_pages {

std::optional<StepArguments> stepArgumentsOf(const PageContext& context, WizardDelegate* wizard,
                                             const std::shared_ptr<OperationQueueProxy>& queue, StepNeeds needs) {
  StepArguments step;
  step.queue = queue;
  step.wizard = wizard;
  step.banners = context.notificationCenter;
  step.navigation = context.navigationController;
  if (!step.queue || !step.wizard) return std::nullopt;
  if (needs != StepNeeds::QueueAndWizard && !step.banners) return std::nullopt;
  if (needs == StepNeeds::BannersAndNavigation && !step.navigation) return std::nullopt;
  return step;
}

std::optional<RunArguments> runArgumentsOf(const PageContext& context, const std::optional<UpdateRequest>& request,
                                           bool golfSoftwareOnly, const QString& contentName) {
  if (!request || !context.navigationController || !context.notificationCenter) return std::nullopt;
  RunArguments run;
  run.request = *request;
  run.navigation = context.navigationController;
  run.banners = context.notificationCenter;
  run.golfSoftwareOnly = golfSoftwareOnly;
  run.contentName = contentName;
  return run;
}

std::optional<RunArguments> runArgumentsOf(const PageContext& context, const doors::UpdateWizardArgs& args) {
  std::optional<RunArguments> run = runArgumentsOf(context, args.updateRequest, false, QString());
  if (!run || !args.queueProxy) return std::nullopt;
  run->queue = args.queueProxy;
  return run;
}

WizardDelegate* wizardOf(QObject* object) { return qobject_cast<WizardDelegate*>(object); }

Capabilities capabilitiesOf(const ClientDevicePtr& device) {
  return device && device->capabilities() ? *device->capabilities() : Capabilities();
}

quint32 unitIDOf(const ClientDevicePtr& device, const std::shared_ptr<OperationQueueProxy>& queue) {
  return device ? device->unitID() : (queue ? queue->unitID() : 0);
}

StepPageBase::StepPageBase(WizardDelegate* wizard, std::shared_ptr<OperationQueueProxy> queue, ServiceClient& client,
                           BannerBar& banners, ClientDevicePtr device)
    : mDelegateObject(dynamic_cast<QObject*>(wizard)),
      mQueueProxy(std::move(queue)),
      mClient(client),
      mNotificationCenter(banners),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {}

Error progressError(const DeviceOpProgress& progress) { return progress.info().error.value_or(Error()); }

quint64 diskSpaceNeeded(const Error& error) {
  return error.userInfo().value(QLatin1String(kDiskSpaceNeededKey)).toULongLong();
}

DeviceOpProgress endedWithTheService(const OperationToken& token) {
  return OperationQueueProxy::lostWithTheService(token);
}

QString failureReason(const DeviceOpProgress& failed) {
  const Error error = progressError(failed);
  // A dropped connection has its own pages.
  QString reason = error.userInfo().value(QLatin1String(kLocalizedDescriptionKey)).toString().trimmed();
  if (reason.isEmpty() || error.domain() == QLatin1String(kIPCCallErrorDomain)) return {};
  // A sentence of its own between the page's words and what the user can do.
  if (!QStringLiteral(".!?").contains(reason.back())) reason += QLatin1Char('.');
  return reason;
}

QString installFailedText(const DeviceOpProgress& failed) {
  // Neither installed nor failed on the device: the run went with the service.
  if (OperationQueueProxy::isLostWithTheService(failed))
    return localizedString(QStringLiteral("UpdateEndedWithTheService"));
  const Error error = progressError(failed);
  if (!error.is(QLatin1String(kVastelErrorDomain), kVastelFeatureNotAvailableError)) {
    const QString reason = failureReason(failed);
    if (reason.isEmpty()) return localizedString(QStringLiteral("InstallFailed"));
    return fillText(QStringLiteral("InstallFailedBecause"), {reason});
  }
  constexpr quint64 kMapInstalls = kOperationTypeDeviceMapUpdate | kOperationTypeComputerMapUpdate |
                                   kOperationTypePrepareGolf | kOperationTypeBrindleMapUpdate |
                                   kOperationTypeUniversalMapUpdate | kOperationTypeUpdatableSdCardMapUpdate;
  return localizedString((failed.token().operationType() & kMapInstalls) != 0 ? QStringLiteral("MapInstallNotAvailable")
                                                                              : QStringLiteral("InstallNotAvailable"));
}

Question waitForDevice(QWidget* page, quint32 unitID, ServiceClient& client, const QList<OperationToken>& tokens,
                       std::function<void()> cancelled) {
  return ConnectDeviceWindowController::showModalForDevice(
      unitID, client, page,
      [cancelled = std::move(cancelled)](int answer) {
        if (answer == DeviceWaitWindow::kCancelled && cancelled) cancelled();
      },
      tokens);
}

}  // namespace update_pages
