#include "client/UI/Update/UpdatePages.h"

#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/DeviceActionRequiredWindowController.h"
#include "client/UI/Update/FinalizingSoftwareViewController.h"
#include "client/UI/Update/Interrogator/InterrogatorPages.h"
#include "client/UI/Update/MapUpdateViewController.h"
#include "client/UI/Update/Marine/MarineUpdateIntroViewController.h"
#include "client/UI/Update/PrepareUpdateViewController.h"
#include "client/UI/Update/RestartViewController.h"
#include "client/UI/Update/SmallWizardPages.h"
#include "client/UI/Update/SoftwareUpdateViewController.h"
#include "client/UI/Update/UniversalMapProgressViewController.h"
#include "client/UI/Update/UpdatableSdCardMapProgressViewController.h"
#include "client/UI/Update/UpdateCompleteViewController.h"
#include "client/UI/Update/UpdateIntroViewController.h"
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
  const auto step = [](StepNeeds needs) {
    return [needs](const PageContext& context, const auto& args) { return stepArgumentsOf(context, args, needs); };
  };
  const auto run = [](const PageContext& context, const doors::UpdateWizardArgs& args) {
    return runArgumentsOf(context, args);
  };
  // The wizard over a queue that has started the request's operations; a placeholder without them.
  PageFactory::registerPage<doors::UpdateWizardPage>(run, [](const PageContext&, RunArguments a) -> QWidget* {
    return new UpdateWizardViewController(*a.navigation, a.queue, a.queue->ipcClient(), *a.banners, a.request);
  });
  // The intro page of a run ("updateRequest", optional "isGolfSoftwareUpdateOnly") for the
  // device "unitId" names, or else the active item's device; a request with a web-install
  // manifest is content from an outside source.
  PageFactory::registerPage<doors::UpdateIntroPage>(
      [](const PageContext& context, const doors::UpdateIntroPage::Args& args) {
        auto run =
            runArgumentsOf(context, args.updateRequest, args.isGolfSoftwareUpdateOnly.value_or(false), QString());
        if (run) run->unitId = args.unitId;
        return run;
      },
      [](const PageContext&, RunArguments a) -> QWidget* {
        ServiceClient& client = ServiceClient::shared();
        ClientDevicePtr device;
        if (IPCServiceProtocol* service = a.unitId ? client.service() : nullptr)
          if (const auto named = service->getManagedDeviceWithID(*a.unitId))
            device = std::make_shared<const ClientDevice>(*named);
        return new UpdateIntroViewController(*a.navigation, client, a.request, *a.banners, OAuthUtil::sharedInstance(),
                                             a.golfSoftwareOnly, device, a.request.manifest());
      });
  PageFactory::registerPage<doors::SoftwareUpdateStep>(
      step(StepNeeds::BannersAndNavigation), [](const PageContext&, StepArguments a) -> QWidget* {
        return new SoftwareUpdateViewController(a.wizard, a.queue, a.tokens, a.queue->ipcClient(), *a.banners,
                                                *a.navigation, a.request);
      });
  // The prepare page of a step: "title" (a text key) and the "tokens" it follows.
  PageFactory::registerPage<doors::PrepareUpdateStep>(
      step(StepNeeds::BannersAndNavigation), [](const PageContext&, StepArguments a) -> QWidget* {
        return new PrepareUpdateViewController(a.wizard, a.queue, a.title, a.tokens, a.queue->ipcClient(), *a.banners,
                                               *a.navigation, a.request, queueDevice(a.queue),
                                               !a.queue->updatableSdCardId().isEmpty());
      });
  // The map page of a step: the "tokens" it follows and its "type".
  PageFactory::registerPage<doors::MapUpdateStep>(
      step(StepNeeds::Banners), [](const PageContext&, StepArguments a) -> QWidget* {
        return new MapUpdateViewController(a.wizard, a.queue, a.tokens, a.queue->ipcClient(), *a.banners, a.type,
                                           queueDevice(a.queue));
      });
  // The universal-map step of a wizard: the "tokens" of the queue's universal-map operations.
  PageFactory::registerPage<doors::UniversalMapProgressStep>(
      step(StepNeeds::Banners), [](const PageContext&, StepArguments a) -> QWidget* {
        return new UniversalMapProgressViewController(a.wizard, a.queue, a.tokens, a.queue->ipcClient(), *a.banners);
      });
  // A run of My Maps changes ("changes") or a map installed to the computer ("computerInstall").
  PageFactory::registerPage<doors::MapChangesProgressPage>(
      [](const PageContext& context,
         doors::MapChangesProgressPage::Args args) -> std::optional<doors::MapChangesProgressPage::Args> {
        if (!context.navigationController || !context.notificationCenter || (!args.changes && !args.computerInstall))
          return std::nullopt;
        return args;
      },
      [](const PageContext& context, doors::MapChangesProgressPage::Args a) -> QWidget* {
        if (a.changes)
          return new UniversalMapProgressViewController(*a.changes, ServiceClient::shared(),
                                                        *context.notificationCenter, *context.navigationController,
                                                        a.device);
        return new UniversalMapProgressViewController(*a.computerInstall, ServiceClient::shared(),
                                                      *context.notificationCenter, *context.navigationController,
                                                      a.device);
      });
  // The SD-card map step of a wizard: the "tokens" of the queue's SD-card map operations, for
  // the active item's card.
  PageFactory::registerPage<doors::UpdatableSdCardMapProgressStep>(
      step(StepNeeds::BannersAndNavigation), [](const PageContext&, StepArguments a) -> QWidget* {
        return new UpdatableSdCardMapProgressViewController(a.wizard, a.queue, a.tokens, a.queue->ipcClient(),
                                                            *a.banners, *a.navigation);
      });
  // The intro page of a web install ("updateRequest", "contentName") for the active item's device.
  PageFactory::registerPage<doors::WebInstallIntroPage>(
      [](const PageContext& context, const doors::WebInstallIntroPage::Args& args) {
        return runArgumentsOf(context, args.updateRequest, false, args.contentName);
      },
      [](const PageContext&, RunArguments a) -> QWidget* {
        return new WebInstallIntroViewController(a.request, a.contentName, *a.navigation, *a.banners,
                                                 ServiceClient::shared());
      });
  // The prepare and installing steps of a web install ("queueProxy", "updateRequest",
  // "contentName").
  PageFactory::registerPage<doors::PrepareWebInstallStep>(
      step(StepNeeds::BannersAndNavigation), [](const PageContext&, StepArguments a) -> QWidget* {
        return new PrepareWebInstallViewController(a.queue->ipcClient(), a.queue, a.wizard, *a.banners, *a.navigation,
                                                   a.request, a.contentName, queueDevice(a.queue));
      });
  PageFactory::registerPage<doors::InstallingWebContentStep>(
      step(StepNeeds::Banners), [](const PageContext&, StepArguments a) -> QWidget* {
        return new InstallingWebContentViewController(a.wizard, a.queue, a.queue->ipcClient(), *a.banners, a.request,
                                                      a.contentName, queueDevice(a.queue));
      });
  PageFactory::registerPage<doors::RestartStep>(
      step(StepNeeds::BannersAndNavigation), [](const PageContext&, StepArguments a) -> QWidget* {
        return new RestartViewController(a.wizard, a.queue, a.token, a.queue->ipcClient(), *a.banners, *a.navigation,
                                         a.request);
      });
  PageFactory::registerPage<doors::FinalizingSoftwareStep>(
      step(StepNeeds::QueueAndWizard), [](const PageContext&, StepArguments a) -> QWidget* {
        return new FinalizingSoftwareViewController(a.wizard, a.queue, a.token, a.queue->ipcClient());
      });
  PageFactory::registerPage<doors::ComputerDiskFullStep>(
      [](const PageContext& context, const doors::DiskFullStepArgs& args) -> QWidget* {
        return new ComputerDiskFullViewController(args.wizardDelegate, context.notificationCenter,
                                                  args.totalUpdateSize.value_or(0));
      });
  // The required-software operation's token waits for the user's word.
  PageFactory::registerPage<doors::ConfirmDeleteActivitiesStep>(
      [](const PageContext& context, const doors::TokenStepArgs& args) -> QWidget* {
        return new ConfirmDeleteActivitiesViewController(
            args.wizardDelegate, args.queueProxy ? args.queueProxy->ipcClient() : ServiceClient::shared(),
            args.token.value_or(OperationToken()), context.notificationCenter);
      });
  PageFactory::registerPage<doors::NotEnoughSpaceStep>(
      [](const PageContext& context, const doors::NotEnoughSpaceStepArgs& args) -> QWidget* {
        return new NotEnoughSpaceViewController(nullptr, context.notificationCenter, args.wizardDelegate,
                                                args.contentDisplayName.value_or(QString()),
                                                args.sourceUrlDisplayString.value_or(QString()));
      });
  PageFactory::registerPage<doors::ComputerOnlyStep>(
      [](const PageContext&, const doors::WizardOnlyStepArgs& args) -> QWidget* {
        return new ComputerOnlyViewController(args.wizardDelegate);
      });
  PageFactory::registerPage<doors::UpdateCompleteStep>(
      [](const PageContext& context, const doors::RunStepArgs& args) -> QWidget* {
        return new UpdateCompleteViewController(args.wizardDelegate, queueDevice(args.queueProxy),
                                                context.notificationCenter);
      });
  PageFactory::registerWindow<doors::DeviceActionRequiredWindow>(
      [](QWidget* parent, const doors::DeviceActionRequiredWindow::Args& args) -> QDialog* {
        return new DeviceActionRequiredWindowController(args.unitId, ServiceClient::shared(), parent);
      });
  PageFactory::registerWindow<doors::DeviceXMLExpiredWindow>(
      [](QWidget* parent, const doors::NoArgs&) -> QDialog* { return new DeviceXMLExpiredViewController(parent); });
}

void registerUpdateFeaturePages() {
  registerUpdatePages();
  registerInterrogatorPages();
  PageFactory::registerPage<doors::MarineUpdateIntroPage>(
      [](const PageContext& c,
         doors::MarineUpdateIntroPage::Args args) -> std::optional<MarineUpdateIntroViewController::Inputs> {
        if (!c.navigationController) return std::nullopt;
        MarineUpdateIntroViewController::Inputs inputs;
        inputs.chartToInstall = std::move(args.chart);
        inputs.sellableChartRegionId = args.sellableChartRegionId.value_or(QString());
        // A bought chart known by its region may take its free update.
        inputs.canUseUpdate = args.canUseUpdate.value_or(!inputs.sellableChartRegionId.isEmpty());
        inputs.subscription = std::move(args.subscription);
        inputs.updateResponse = std::move(args.swUpdateResponse);
        return inputs;
      },
      [](const PageContext& c, MarineUpdateIntroViewController::Inputs inputs) -> QWidget* {
        return new MarineUpdateIntroViewController(*c.navigationController, c.notificationCenter, std::move(inputs),
                                                   ServiceClient::shared(), ActiveItem::sharedInstance());
      });
}
