#include "client/UI/Update/UpdatePages.h"

#include "client/UI/NavigationController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Update/ConnectDeviceWindowController.h"
#include "client/UI/Update/DeviceActionRequiredWindowController.h"
#include "client/UI/Update/FinalizingSoftwareViewController.h"
#include "client/UI/Update/MapUpdateViewController.h"
#include "client/UI/Update/PrepareUpdateViewController.h"
#include "client/UI/Update/RestartViewController.h"
#include "client/UI/Update/SmallWizardPages.h"
#include "client/UI/Update/SoftwareUpdateViewController.h"
#include "client/UI/Update/UniversalMapProgressViewController.h"
#include "client/UI/Update/UpdatableSdCardMapProgressViewController.h"
#include "client/UI/Update/UpdateCompleteViewController.h"
#include "client/UI/Update/UpdateIntroViewController.h"
#include "client/UI/Update/UpdatePageArguments.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/UI/Update/WebInstallProgressPages.h"
#include "client/UI/Update/WebInstallWizardViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"

namespace {

// The device of the run's queue, else the active item's.
ClientDevicePtr queueDevice(const std::shared_ptr<OperationQueueProxy>& queue) {
  return queue && queue->device() ? std::make_shared<const ClientDevice>(*queue->device())
                                  : ActiveItem::sharedInstance().device();
}

}  // namespace

void registerUpdatePages() {
  using namespace update_pages;
  // The wizard over a queue that has started the request's operations ("queueProxy" and
  // "updateRequest"); a placeholder without them.
  PageFactory::registerPage(
      QStringLiteral("UpdateWizardViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto queue = queueProxyOf(arguments);
        const auto request = updateRequestOf(arguments);
        if (!queue || !request || !context.navigationController || !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("UpdateWizardViewController"), arguments);
        return new UpdateWizardViewController(*context.navigationController, queue, queue->ipcClient(),
                                              *context.notificationCenter, *request);
      });
  // The intro page of a run ("updateRequest", optional "isGolfSoftwareUpdateOnly") for the
  // active item's device; a request with a web-install manifest is content from an outside source.
  PageFactory::registerPage(QStringLiteral("UpdateIntroViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              const auto request = updateRequestOf(arguments);
                              if (!request || !context.navigationController || !context.notificationCenter)
                                return PageFactory::standInPage(QStringLiteral("UpdateIntroViewController"), arguments);
                              return new UpdateIntroViewController(
                                  *context.navigationController, ServiceClient::shared(), *request,
                                  *context.notificationCenter, OAuthUtil::sharedInstance(),
                                  arguments.value(key(kGolfSoftwareOnly)).toBool(), nullptr, request->manifest());
                            });
  PageFactory::registerPage(
      QStringLiteral("SoftwareUpdateViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto queue = queueProxyOf(arguments);
        WizardDelegate* wizard = wizardDelegateOf(arguments);
        if (!queue || !wizard || !context.navigationController || !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("SoftwareUpdateViewController"), arguments);
        return new SoftwareUpdateViewController(wizard, queue, tokensOf(arguments), queue->ipcClient(),
                                                *context.notificationCenter, *context.navigationController,
                                                updateRequestOf(arguments).value_or(UpdateRequest()));
      });
  // The prepare page of a step: "title" (a text key) and the "tokens" it follows.
  PageFactory::registerPage(
      QStringLiteral("PrepareUpdateViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto queue = queueProxyOf(arguments);
        WizardDelegate* wizard = wizardDelegateOf(arguments);
        if (!queue || !wizard || !context.navigationController || !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("PrepareUpdateViewController"), arguments);
        const auto device = queue->device() ? std::make_shared<const ClientDevice>(*queue->device())
                                            : ActiveItem::sharedInstance().device();
        return new PrepareUpdateViewController(
            wizard, queue, arguments.value(key(kTitle)).toString(), tokensOf(arguments), queue->ipcClient(),
            *context.notificationCenter, *context.navigationController,
            updateRequestOf(arguments).value_or(UpdateRequest()), device, !queue->updatableSdCardId().isEmpty());
      });
  // The map page of a step: the "tokens" it follows and its "type".
  PageFactory::registerPage(
      QStringLiteral("MapUpdateViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto queue = queueProxyOf(arguments);
        WizardDelegate* wizard = wizardDelegateOf(arguments);
        if (!queue || !wizard || !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("MapUpdateViewController"), arguments);
        const auto device = queue->device() ? std::make_shared<const ClientDevice>(*queue->device())
                                            : ActiveItem::sharedInstance().device();
        return new MapUpdateViewController(wizard, queue, tokensOf(arguments), queue->ipcClient(),
                                           *context.notificationCenter, arguments.value(key(kType)).toInt(), device);
      });
  // The universal-map step of a wizard: the "tokens" of the queue's universal-map operations.
  PageFactory::registerPage(QStringLiteral("UniversalMapProgressViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              const auto queue = queueProxyOf(arguments);
                              WizardDelegate* wizard = wizardDelegateOf(arguments);
                              if (!queue || !wizard || !context.notificationCenter)
                                return PageFactory::standInPage(QStringLiteral("UniversalMapProgressViewController"),
                                                                arguments);
                              return new UniversalMapProgressViewController(
                                  wizard, queue, tokensOf(arguments), queue->ipcClient(), *context.notificationCenter);
                            });
  // The SD-card map step of a wizard: the "tokens" of the queue's SD-card map operations, for
  // the active item's card.
  PageFactory::registerPage(
      QStringLiteral("UpdatableSdCardMapProgressViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto queue = queueProxyOf(arguments);
        WizardDelegate* wizard = wizardDelegateOf(arguments);
        if (!queue || !wizard || !context.notificationCenter || !context.navigationController)
          return PageFactory::standInPage(QStringLiteral("UpdatableSdCardMapProgressViewController"), arguments);
        return new UpdatableSdCardMapProgressViewController(wizard, queue, tokensOf(arguments), queue->ipcClient(),
                                                            *context.notificationCenter, *context.navigationController);
      });
  // The intro page of a web install ("updateRequest", "contentName") for the active item's device.
  PageFactory::registerPage(
      QStringLiteral("WebInstallIntroViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto request = updateRequestOf(arguments);
        if (!request || !context.navigationController || !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("WebInstallIntroViewController"), arguments);
        return new WebInstallIntroViewController(*request, arguments.value(QStringLiteral("contentName")).toString(),
                                                 *context.navigationController, *context.notificationCenter,
                                                 ServiceClient::shared());
      });
  // The prepare and installing steps of a web install ("queueProxy", "updateRequest",
  // "contentName").
  PageFactory::registerPage(QStringLiteral("PrepareWebInstallViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              const auto queue = queueProxyOf(arguments);
                              WizardDelegate* wizard = wizardDelegateOf(arguments);
                              if (!queue || !wizard || !context.navigationController || !context.notificationCenter)
                                return PageFactory::standInPage(QStringLiteral("PrepareWebInstallViewController"),
                                                                arguments);
                              return new PrepareWebInstallViewController(
                                  queue->ipcClient(), queue, wizard, *context.notificationCenter,
                                  *context.navigationController, updateRequestOf(arguments).value_or(UpdateRequest()),
                                  arguments.value(QStringLiteral("contentName")).toString(), queueDevice(queue));
                            });
  PageFactory::registerPage(
      QStringLiteral("InstallingWebContentViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto queue = queueProxyOf(arguments);
        WizardDelegate* wizard = wizardDelegateOf(arguments);
        if (!queue || !wizard || !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("InstallingWebContentViewController"), arguments);
        return new InstallingWebContentViewController(wizard, queue, queue->ipcClient(), *context.notificationCenter,
                                                      updateRequestOf(arguments).value_or(UpdateRequest()),
                                                      arguments.value(QStringLiteral("contentName")).toString(),
                                                      queueDevice(queue));
      });
  PageFactory::registerPage(QStringLiteral("RestartViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              const auto queue = queueProxyOf(arguments);
                              WizardDelegate* wizard = wizardDelegateOf(arguments);
                              if (!queue || !wizard || !context.navigationController || !context.notificationCenter)
                                return PageFactory::standInPage(QStringLiteral("RestartViewController"), arguments);
                              return new RestartViewController(
                                  wizard, queue, arguments.value(key(kToken)).value<OperationToken>(),
                                  queue->ipcClient(), *context.notificationCenter, *context.navigationController,
                                  updateRequestOf(arguments).value_or(UpdateRequest()));
                            });
  PageFactory::registerPage(
      QStringLiteral("FinalizingSoftwareViewController"),
      [](const PageContext&, const QVariantMap& arguments) -> QWidget* {
        const auto queue = queueProxyOf(arguments);
        WizardDelegate* wizard = wizardDelegateOf(arguments);
        if (!queue || !wizard)
          return PageFactory::standInPage(QStringLiteral("FinalizingSoftwareViewController"), arguments);
        return new FinalizingSoftwareViewController(wizard, queue, arguments.value(key(kToken)).value<OperationToken>(),
                                                    queue->ipcClient());
      });
  PageFactory::registerPage(QStringLiteral("ComputerDiskFullViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new ComputerDiskFullViewController(
                                  wizardDelegateOf(arguments), context.notificationCenter,
                                  arguments.value(QStringLiteral("totalUpdateSize")).toULongLong());
                            });
  // The required-software operation's "token" waits for the user's word.
  PageFactory::registerPage(QStringLiteral("ConfirmDeleteActivitiesViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              const auto queue = queueProxyOf(arguments);
                              return new ConfirmDeleteActivitiesViewController(
                                  wizardDelegateOf(arguments), queue ? queue->ipcClient() : ServiceClient::shared(),
                                  arguments.value(key(kToken)).value<OperationToken>(), context.notificationCenter);
                            });
  // "contentDisplayName" and, when known, "sourceUrlDisplayString".
  PageFactory::registerPage(QStringLiteral("NotEnoughSpaceViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              return new NotEnoughSpaceViewController(
                                  nullptr, context.notificationCenter, wizardDelegateOf(arguments),
                                  arguments.value(QStringLiteral("contentDisplayName")).toString(),
                                  arguments.value(QStringLiteral("sourceUrlDisplayString")).toString());
                            });
  PageFactory::registerPage(QStringLiteral("ComputerOnlyViewController"),
                            [](const PageContext&, const QVariantMap& arguments) -> QWidget* {
                              return new ComputerOnlyViewController(wizardDelegateOf(arguments));
                            });
  PageFactory::registerPage(QStringLiteral("UpdateCompleteViewController"),
                            [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                              WizardDelegate* wizard = wizardDelegateOf(arguments);
                              const auto queue = queueProxyOf(arguments);
                              ClientDevicePtr device = queue && queue->device()
                                                           ? std::make_shared<const ClientDevice>(*queue->device())
                                                           : ActiveItem::sharedInstance().device();
                              return new UpdateCompleteViewController(wizard, device, context.notificationCenter);
                            });
  // The connect-device window for "unitId".
  PageFactory::registerWindow(
      QStringLiteral("ConnectDeviceWindowController"), [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
        ServiceClient& client = ServiceClient::shared();
        const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
        IPCServiceProtocol* service = client.service();
        const auto device = service ? service->getFullDevice(unit) : std::nullopt;
        if (!device)
          return PageFactory::standInWindow(QStringLiteral("ConnectDeviceWindowController"), parent, arguments);
        return new ConnectDeviceWindowController(*device, client, false, parent);
      });
  PageFactory::registerWindow(QStringLiteral("DeviceActionRequiredWindowController"),
                              [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
                                return new DeviceActionRequiredWindowController(
                                    arguments.value(QStringLiteral("unitId")).toUInt(), ServiceClient::shared(),
                                    parent);
                              });
  PageFactory::registerWindow(
      QStringLiteral("DeviceXMLExpiredViewController"),
      [](QWidget* parent, const QVariantMap&) -> QDialog* { return new DeviceXMLExpiredViewController(parent); });
}
