#pragma once
// The doors of the update wizards' pages (Door.h): the wizards a run's intro opens, the step
// pages a wizard makes for its run, and the install-option pages that answer an operation
// waiting for the user's word (their arguments are InstallPageInputs).

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "core/operation/OperationToken.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace doors {

// A wizard over a queue that has started the request's operations; no wizard without them.
struct UpdateWizardArgs {
  std::optional<UpdateRequest> updateRequest{};
  std::shared_ptr<OperationQueueProxy> queueProxy{};

  static constexpr auto fields() {
    return std::tuple{field("updateRequest", &UpdateWizardArgs::updateRequest),
                      field("queueProxy", &UpdateWizardArgs::queueProxy)};
  }
};
struct UpdateWizardPage : PageDoor {
  static constexpr char kName[] = "UpdateWizardViewController";
  using Args = UpdateWizardArgs;
};
// The regional-map wizard.
struct BrindleUpdateWizardPage : PageDoor {
  static constexpr char kName[] = "BrindleUpdateWizardViewController";
  using Args = UpdateWizardArgs;
};

// What the step pages of a run are made from, each step taking what it reads: the wizard it
// reports to always, and, where the step follows the run, the
// run's queue and request (the wizard fills these in) and what the page follows or shows. A step
// that follows the run has no page without the queue and the wizard.

// The run's queue alone (the complete page's device).
struct RunStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &RunStepArgs::wizardDelegate),
                      field("queueProxy", &RunStepArgs::queueProxy)};
  }
};

// The operations the page follows.
struct TokensStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<QList<OperationToken>> tokens{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &TokensStepArgs::wizardDelegate),
                      field("queueProxy", &TokensStepArgs::queueProxy), field("tokens", &TokensStepArgs::tokens)};
  }
};

// The software operations the page follows, within the run's request.
struct SoftwareStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<UpdateRequest> updateRequest{};
  std::optional<QList<OperationToken>> tokens{};

  static constexpr auto fields() {
    return std::tuple{
        field("wizardDelegate", &SoftwareStepArgs::wizardDelegate), field("queueProxy", &SoftwareStepArgs::queueProxy),
        field("updateRequest", &SoftwareStepArgs::updateRequest), field("tokens", &SoftwareStepArgs::tokens)};
  }
};

// The operations the prepare page follows and its title key.
struct PrepareStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<UpdateRequest> updateRequest{};
  std::optional<QList<OperationToken>> tokens{};
  std::optional<QString> title{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &PrepareStepArgs::wizardDelegate),
                      field("queueProxy", &PrepareStepArgs::queueProxy),
                      field("updateRequest", &PrepareStepArgs::updateRequest),
                      field("tokens", &PrepareStepArgs::tokens), field("title", &PrepareStepArgs::title)};
  }
};

// The operations the map page follows and its kind (0 one, 1 several, 2 courses).
struct MapStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<QList<OperationToken>> tokens{};
  std::optional<int> type{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &MapStepArgs::wizardDelegate),
                      field("queueProxy", &MapStepArgs::queueProxy), field("tokens", &MapStepArgs::tokens),
                      field("type", &MapStepArgs::type)};
  }
};

// What a web install installs.
struct WebInstallStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<UpdateRequest> updateRequest{};
  std::optional<QString> contentName{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &WebInstallStepArgs::wizardDelegate),
                      field("queueProxy", &WebInstallStepArgs::queueProxy),
                      field("updateRequest", &WebInstallStepArgs::updateRequest),
                      field("contentName", &WebInstallStepArgs::contentName)};
  }
};

// The software operation's token, within the run's request.
struct RestartStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<UpdateRequest> updateRequest{};
  std::optional<OperationToken> token{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &RestartStepArgs::wizardDelegate),
                      field("queueProxy", &RestartStepArgs::queueProxy),
                      field("updateRequest", &RestartStepArgs::updateRequest), field("token", &RestartStepArgs::token)};
  }
};

// One operation's token.
struct TokenStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<OperationToken> token{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &TokenStepArgs::wizardDelegate),
                      field("queueProxy", &TokenStepArgs::queueProxy), field("token", &TokenStepArgs::token)};
  }
};

// The computer's missing bytes.
struct DiskFullStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::optional<quint64> totalUpdateSize{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &DiskFullStepArgs::wizardDelegate),
                      field("totalUpdateSize", &DiskFullStepArgs::totalUpdateSize)};
  }
};

// What does not fit, and where it comes from when known.
struct NotEnoughSpaceStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::optional<QString> contentDisplayName{};
  std::optional<QString> sourceUrlDisplayString{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &NotEnoughSpaceStepArgs::wizardDelegate),
                      field("contentDisplayName", &NotEnoughSpaceStepArgs::contentDisplayName),
                      field("sourceUrlDisplayString", &NotEnoughSpaceStepArgs::sourceUrlDisplayString)};
  }
};

// The wizard alone.
struct WizardOnlyStepArgs {
  WizardDelegate* wizardDelegate = nullptr;

  static constexpr auto fields() { return std::tuple{field("wizardDelegate", &WizardOnlyStepArgs::wizardDelegate)}; }
};

// What the no-options page tells.
struct NoOptionsStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  std::optional<int> type{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &NoOptionsStepArgs::wizardDelegate),
                      field("type", &NoOptionsStepArgs::type)};
  }
};

struct SoftwareUpdateStep : PageDoor {
  static constexpr char kName[] = "SoftwareUpdateViewController";
  using Args = SoftwareStepArgs;
};
struct PrepareUpdateStep : PageDoor {
  static constexpr char kName[] = "PrepareUpdateViewController";
  using Args = PrepareStepArgs;
};
struct MapUpdateStep : PageDoor {
  static constexpr char kName[] = "MapUpdateViewController";
  using Args = MapStepArgs;
};
// The tokens of the queue's universal-map operations.
struct UniversalMapProgressStep : PageDoor {
  static constexpr char kName[] = "UniversalMapProgressViewController";
  using Args = TokensStepArgs;
};
// The tokens of the queue's SD-card map operations, for the active item's card.
struct UpdatableSdCardMapProgressStep : PageDoor {
  static constexpr char kName[] = "UpdatableSdCardMapProgressViewController";
  using Args = TokensStepArgs;
};
// The prepare and installing steps of a web install.
struct PrepareWebInstallStep : PageDoor {
  static constexpr char kName[] = "PrepareWebInstallViewController";
  using Args = WebInstallStepArgs;
};
struct InstallingWebContentStep : PageDoor {
  static constexpr char kName[] = "InstallingWebContentViewController";
  using Args = WebInstallStepArgs;
};
struct RestartStep : PageDoor {
  static constexpr char kName[] = "RestartViewController";
  using Args = RestartStepArgs;
};
// The software operation's token.
struct FinalizingSoftwareStep : PageDoor {
  static constexpr char kName[] = "FinalizingSoftwareViewController";
  using Args = TokenStepArgs;
};
struct ComputerDiskFullStep : PageDoor {
  static constexpr char kName[] = "ComputerDiskFullViewController";
  using Args = DiskFullStepArgs;
};
// The required-software operation's token waits for the user's word.
struct ConfirmDeleteActivitiesStep : PageDoor {
  static constexpr char kName[] = "ConfirmDeleteActivitiesViewController";
  using Args = TokenStepArgs;
};
struct NotEnoughSpaceStep : PageDoor {
  static constexpr char kName[] = "NotEnoughSpaceViewController";
  using Args = NotEnoughSpaceStepArgs;
};
struct ComputerOnlyStep : PageDoor {
  static constexpr char kName[] = "ComputerOnlyViewController";
  using Args = WizardOnlyStepArgs;
};
struct UpdateCompleteStep : PageDoor {
  static constexpr char kName[] = "UpdateCompleteViewController";
  using Args = RunStepArgs;
};
// The run has nothing to offer.
struct NoOptionsStep : PageDoor {
  static constexpr char kName[] = "NoOptionsViewController";
  using Args = NoOptionsStepArgs;
};

// The install-option pages: the waiting operation and the wizard as InstallPageInputs.
struct InstallOptionDoor : PageDoor {
  using Args = InstallPageInputs;
};
struct InterrogatorPage : InstallOptionDoor {
  static constexpr char kName[] = "InterrogatorViewController";
};
// Takes the one prerequisite it is opened for.
struct AddSDCardPage : InstallOptionDoor {
  static constexpr char kName[] = "AddSDCardViewController";
};
struct ChooseRegionPage : InstallOptionDoor {
  static constexpr char kName[] = "ChooseRegionViewController";
};
struct ChooseLanguagePage : InstallOptionDoor {
  static constexpr char kName[] = "ChooseLanguageViewController";
};
// Takes the one prerequisite it is opened for.
struct BrindleVolumeSelectionPage : InstallOptionDoor {
  static constexpr char kName[] = "BrindleVolumeSelectionViewController";
};
// Takes the waiting operation's install options.
struct ChooseGolfCoursePage : InstallOptionDoor {
  static constexpr char kName[] = "ChooseGolfCourseViewController";
};
struct SDCardDetectedPage : InstallOptionDoor {
  static constexpr char kName[] = "SDCardDetectedViewController";
};
struct AutoOemSDSpaceErrorPage : InstallOptionDoor {
  static constexpr char kName[] = "AutoOemSDSpaceErrorViewController";
};

}  // namespace doors
