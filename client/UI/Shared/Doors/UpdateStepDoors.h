#pragma once
// The doors of the update wizards' pages (Door.h): the wizards a run's intro opens, the step
// pages a wizard makes for its run, and the install-option pages that answer an operation
// waiting for the user's word (their arguments are InstallPageInputs).

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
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

// What a step page of a run is made from: the wizard it reports to (a QObject offering
// WizardDelegate), the run's queue and request (the wizard fills these in), and what the page
// follows or shows. Most steps need the queue and the wizard and have no page without them.
struct UpdateStepArgs {
  QObject* wizardDelegate = nullptr;
  std::shared_ptr<OperationQueueProxy> queueProxy{};
  std::optional<UpdateRequest> updateRequest{};
  // The operations the page follows, or its one operation.
  std::optional<QList<OperationToken>> tokens{};
  std::optional<OperationToken> token{};
  // The prepare page's title key.
  std::optional<QString> title{};
  // The map page's kind (0 one, 1 several, 2 courses), or what the no-options page tells.
  std::optional<int> type{};
  // What a web install installs.
  std::optional<QString> contentName{};
  // The computer's missing bytes (the disk-full page).
  std::optional<quint64> totalUpdateSize{};
  // What does not fit, and where it comes from when known (the not-enough-space page).
  std::optional<QString> contentDisplayName{};
  std::optional<QString> sourceUrlDisplayString{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &UpdateStepArgs::wizardDelegate),
                      field("queueProxy", &UpdateStepArgs::queueProxy),
                      field("updateRequest", &UpdateStepArgs::updateRequest),
                      field("tokens", &UpdateStepArgs::tokens),
                      field("token", &UpdateStepArgs::token),
                      field("title", &UpdateStepArgs::title),
                      field("type", &UpdateStepArgs::type),
                      field("contentName", &UpdateStepArgs::contentName),
                      field("totalUpdateSize", &UpdateStepArgs::totalUpdateSize),
                      field("contentDisplayName", &UpdateStepArgs::contentDisplayName),
                      field("sourceUrlDisplayString", &UpdateStepArgs::sourceUrlDisplayString)};
  }
};

struct UpdateStepDoor : PageDoor {
  using Args = UpdateStepArgs;
};
struct SoftwareUpdateStep : UpdateStepDoor {
  static constexpr char kName[] = "SoftwareUpdateViewController";
};
// Takes the title and the tokens it follows.
struct PrepareUpdateStep : UpdateStepDoor {
  static constexpr char kName[] = "PrepareUpdateViewController";
};
// Takes the tokens it follows and its type.
struct MapUpdateStep : UpdateStepDoor {
  static constexpr char kName[] = "MapUpdateViewController";
};
// The tokens of the queue's universal-map operations.
struct UniversalMapProgressStep : UpdateStepDoor {
  static constexpr char kName[] = "UniversalMapProgressViewController";
};
// The tokens of the queue's SD-card map operations, for the active item's card.
struct UpdatableSdCardMapProgressStep : UpdateStepDoor {
  static constexpr char kName[] = "UpdatableSdCardMapProgressViewController";
};
// The prepare and installing steps of a web install (its content name).
struct PrepareWebInstallStep : UpdateStepDoor {
  static constexpr char kName[] = "PrepareWebInstallViewController";
};
struct InstallingWebContentStep : UpdateStepDoor {
  static constexpr char kName[] = "InstallingWebContentViewController";
};
// The software operation's token.
struct RestartStep : UpdateStepDoor {
  static constexpr char kName[] = "RestartViewController";
};
struct FinalizingSoftwareStep : UpdateStepDoor {
  static constexpr char kName[] = "FinalizingSoftwareViewController";
};
// The missing bytes.
struct ComputerDiskFullStep : UpdateStepDoor {
  static constexpr char kName[] = "ComputerDiskFullViewController";
};
// The required-software operation's token waits for the user's word.
struct ConfirmDeleteActivitiesStep : UpdateStepDoor {
  static constexpr char kName[] = "ConfirmDeleteActivitiesViewController";
};
// The content's display name and, when known, its source.
struct NotEnoughSpaceStep : UpdateStepDoor {
  static constexpr char kName[] = "NotEnoughSpaceViewController";
};
struct ComputerOnlyStep : UpdateStepDoor {
  static constexpr char kName[] = "ComputerOnlyViewController";
};
struct UpdateCompleteStep : UpdateStepDoor {
  static constexpr char kName[] = "UpdateCompleteViewController";
};
// The run has nothing to offer (its type tells what to say).
struct NoOptionsStep : UpdateStepDoor {
  static constexpr char kName[] = "NoOptionsViewController";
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
