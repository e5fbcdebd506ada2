#include "client/UI/Update/Interrogator/InterrogatorPages.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/Brindle/BrindleUpdateWizardViewController.h"
#include "client/UI/Update/Brindle/BrindleVolumeSelectionViewController.h"
#include "client/UI/Update/Interrogator/AddSDCardViewController.h"
#include "client/UI/Update/Interrogator/ChooseGolfCourseViewController.h"
#include "client/UI/Update/Interrogator/ChooseLanguageViewController.h"
#include "client/UI/Update/Interrogator/ChooseRegionViewController.h"
#include "client/UI/Update/Interrogator/InterrogatorViewController.h"
#include "client/UI/Update/Interrogator/NoOptionsViewController.h"
#include "client/UI/Update/Interrogator/SDCardDetectedViewController.h"
#include "client/UI/Update/PartialSyncFailureWindowController.h"
#include "client/UI/Util/ServiceClient.h"

namespace {

// The one prerequisite a page is opened for (an empty one when none is given).
Prerequisite prerequisiteOf(const InstallPageInputs& inputs) { return inputs.prerequisite.value_or(Prerequisite()); }

}  // namespace

void registerInterrogatorPages() {
  PageFactory::registerPage<doors::InterrogatorPage>(
      [](const PageContext& context, InstallPageInputs inputs) -> QWidget* {
        return new InterrogatorViewController(ServiceClient::shared(), context, ActiveItem::sharedInstance(),
                                              std::move(inputs));
      });
  // Opened from the update wizards, which tell what the page says by its type.
  PageFactory::registerPage<doors::NoOptionsStep>([](const PageContext& context,
                                                     const doors::NoOptionsStepArgs& args) -> QWidget* {
    return new NoOptionsViewController(wizardHostForObject(dynamic_cast<QObject*>(args.wizardDelegate)),
                                       context.notificationCenter, args.type.value_or(0), ActiveItem::sharedInstance());
  });
  PageFactory::registerPage<doors::ChooseRegionPage>(
      [](const PageContext& context, InstallPageInputs inputs) -> QWidget* {
        return new ChooseRegionViewController(ServiceClient::shared(), context, ActiveItem::sharedInstance(),
                                              std::move(inputs), CoveragePreviewLoader::allowedHostsFromSettings());
      });
  PageFactory::registerPage<doors::ChooseLanguagePage>([](const PageContext&, InstallPageInputs inputs) -> QWidget* {
    return new ChooseLanguageViewController(ServiceClient::shared(), ActiveItem::sharedInstance(), std::move(inputs));
  });
  PageFactory::registerPage<doors::AddSDCardPage>([](const PageContext& context, InstallPageInputs inputs) -> QWidget* {
    const Prerequisite prerequisite = prerequisiteOf(inputs);
    return new AddSDCardViewController(ServiceClient::shared(), context, ActiveItem::sharedInstance(),
                                       std::move(inputs), prerequisite);
  });
  PageFactory::registerPage<doors::BrindleVolumeSelectionPage>(
      [](const PageContext&, const InstallPageInputs& inputs) -> QWidget* {
        return new BrindleVolumeSelectionViewController(ServiceClient::shared(), ActiveItem::sharedInstance(),
                                                        prerequisiteOf(inputs), inputs.token, inputs.wizardHost(),
                                                        Workspace::shared());
      });
  PageFactory::registerPage<doors::ChooseGolfCoursePage>(
      [](const PageContext& context, InstallPageInputs inputs) -> QWidget* {
        const QList<ImmutableInstallOption> options = inputs.installOptions.value_or(QList<ImmutableInstallOption>());
        return new ChooseGolfCourseViewController(ServiceClient::shared(), context, ActiveItem::sharedInstance(),
                                                  std::move(inputs), options,
                                                  CoveragePreviewLoader::allowedHostsFromSettings());
      });
  PageFactory::registerPage<doors::SDCardDetectedPage>(
      [](const PageContext& context, InstallPageInputs inputs) -> QWidget* {
        return new SDCardDetectedViewController(ServiceClient::shared(), context, ActiveItem::sharedInstance(),
                                                std::move(inputs));
      });
  PageFactory::registerPage<doors::AutoOemSDSpaceErrorPage>(
      [](const PageContext& context, InstallPageInputs inputs) -> QWidget* {
        return new AutoOemSDSpaceErrorViewController(context, ActiveItem::sharedInstance(), std::move(inputs));
      });
  // The regional-map wizard over a queue that has started the run; a placeholder without them.
  PageFactory::registerPage<doors::BrindleUpdateWizardPage>(
      [](const PageContext& context, const doors::UpdateWizardArgs& args) {
        return update_pages::runArgumentsOf(context, args);
      },
      [](const PageContext&, update_pages::RunArguments a) -> QWidget* {
        return new BrindleUpdateWizardViewController(*a.navigation, *a.banners, a.queue, a.request,
                                                     a.queue->ipcClient(), ActiveItem::sharedInstance());
      });
  // The partial-sync window for the error's code and the files it names.
  PageFactory::registerWindow<doors::PartialSyncFailureWindow>(
      [](QWidget* parent, const doors::PartialSyncFailureWindow::Args& args) -> QDialog* {
        return new PartialSyncFailureWindowController(args.errorCode, args.failedFiles, ActiveItem::sharedInstance(),
                                                      parent);
      });
}
