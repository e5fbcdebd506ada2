#include "client/UI/Shared/UpdatePageArguments.h"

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

std::shared_ptr<OperationQueueProxy> queueProxyOf(const QVariantMap& arguments) {
  return arguments.value(key(kQueueProxy)).value<std::shared_ptr<OperationQueueProxy>>();
}

std::optional<UpdateRequest> updateRequestOf(const QVariantMap& arguments) {
  const QVariant value = arguments.value(key(kUpdateRequest));
  if (!value.canConvert<UpdateRequest>()) return std::nullopt;
  return value.value<UpdateRequest>();
}

WizardDelegate* wizardDelegateOf(const QVariantMap& arguments) {
  return qobject_cast<WizardDelegate*>(arguments.value(key(kWizardDelegate)).value<QObject*>());
}

QList<OperationToken> tokensOf(const QVariantMap& arguments) {
  return arguments.value(key(kTokens)).value<QList<OperationToken>>();
}

QVariant tokensValue(const QList<OperationToken>& tokens) { return QVariant::fromValue(tokens); }

std::optional<StepArguments> stepArgumentsOf(const PageContext& context, const QVariantMap& arguments,
                                             StepNeeds needs) {
  StepArguments step;
  step.queue = queueProxyOf(arguments);
  step.wizard = wizardDelegateOf(arguments);
  step.banners = context.notificationCenter;
  step.navigation = context.navigationController;
  if (!step.queue || !step.wizard) return std::nullopt;
  if (needs != StepNeeds::QueueAndWizard && !step.banners) return std::nullopt;
  if (needs == StepNeeds::BannersAndNavigation && !step.navigation) return std::nullopt;
  step.tokens = tokensOf(arguments);
  step.token = arguments.value(key(kToken)).value<OperationToken>();
  step.request = updateRequestOf(arguments).value_or(UpdateRequest());
  step.title = arguments.value(key(kTitle)).toString();
  step.type = arguments.value(key(kType)).toInt();
  step.contentName = arguments.value(QStringLiteral("contentName")).toString();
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

std::optional<RunArguments> runArgumentsOf(const PageContext& context, const QVariantMap& arguments, bool needsQueue) {
  const std::optional<UpdateRequest> request = updateRequestOf(arguments);
  RunArguments run;
  run.queue = queueProxyOf(arguments);
  run.navigation = context.navigationController;
  run.banners = context.notificationCenter;
  if (!request || !run.navigation || !run.banners || (needsQueue && !run.queue)) return std::nullopt;
  run.request = *request;
  run.golfSoftwareOnly = arguments.value(key(kGolfSoftwareOnly)).toBool();
  run.contentName = arguments.value(QStringLiteral("contentName")).toString();
  return run;
}

QWidget* wizardPage(const QString& name, QObject* wizard, const PageContext& context, QVariantMap arguments) {
  arguments.insert(key(kWizardDelegate), QVariant::fromValue<QObject*>(wizard));
  return PageFactory::createPage(name, context, arguments);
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

Error progressError(const DeviceOpProgress& progress) {
  return progress.userInfo().value(QLatin1String(kProgressErrorKey)).value<Error>();
}

quint64 diskSpaceNeeded(const Error& error) {
  return error.userInfo().value(QLatin1String(kDiskSpaceNeededKey)).toULongLong();
}

DeviceOpProgress endedWithTheService(const OperationToken& token) {
  MutableDeviceOpProgress failed(token);
  failed.setPhase(kPhaseFailed);
  failed.setUserInfo({{QLatin1String(kProgressErrorKey), QVariant::fromValue(ipc::connectionLostError())}});
  return failed;
}

QString installFailedText(const DeviceOpProgress& failed) {
  const Error error = progressError(failed);
  if (!error.is(QLatin1String(kVastelErrorDomain), kVastelFeatureNotAvailableError)) {
    // The service's own reason, when it gave one; a dropped connection has its own pages.
    QString reason = error.userInfo().value(QLatin1String(kLocalizedDescriptionKey)).toString().trimmed();
    if (reason.isEmpty() || error.domain() == QLatin1String(kIPCCallErrorDomain))
      return localizedString(QStringLiteral("InstallFailed"));
    // A sentence of its own between the page's words and what the user can do.
    if (!QStringLiteral(".!?").contains(reason.back())) reason += QLatin1Char('.');
    return fillText(QStringLiteral("InstallFailedBecause"), {reason});
  }
  constexpr quint64 kMapInstalls = kOperationTypeDeviceMapUpdate | kOperationTypeComputerMapUpdate |
                                   kOperationTypePrepareGolf | kOperationTypeBrindleMapUpdate |
                                   kOperationTypeUniversalMapUpdate | kOperationTypeUpdatableSdCardMapUpdate;
  return localizedString((failed.token().operationType() & kMapInstalls) != 0 ? QStringLiteral("MapInstallNotAvailable")
                                                                              : QStringLiteral("InstallNotAvailable"));
}

}  // namespace update_pages
