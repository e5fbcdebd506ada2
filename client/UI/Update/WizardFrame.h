#pragma once
// What the update wizard and the regional-map wizard share about the frame around their pages:
// making a page by name for the run, the step bar, the home button and the question before
// leaving a running update.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/UpdateWizardViewController.h"

#include <QList>
#include <QVariantMap>
#include <memory>

class NavigationController;
class OperationQueueProxy;
class StepDescriptor;
class UpdateRequest;

namespace wizard_frame {

// The wizard's layout: the step bar area above the area of its pages.
struct Frame {
  QWidget* stepBar;
  QWidget* content;
};
Frame layOutFrame(QWidget* wizard);

// The page of that name through the PageFactory, with the wizard, the run's queue and request
// added to `arguments`.
QWidget* pageNamed(const QString& name, QVariantMap arguments, QObject* wizard,
                   const std::shared_ptr<OperationQueueProxy>& queue, const UpdateRequest& request,
                   const PageContext& context);
// One step descriptor per step, with its localized title and its pages, owned by `parent`.
QList<StepDescriptor*> stepDescriptors(const QList<WizardStep>& steps, QObject* parent);
// Shows or hides the step bar above the wizard's pages (and the space above it).
void setStepBarHidden(QWidget* wizard, QWidget* stepBar, bool hidden);
// Whether the page the wizard's stack shows asks for the home button to be disabled.
bool visiblePageDisablesHome(const NavigationController* stack);
// Passes the wizard's disappearance on to the page its stack shows.
void passDisappearance(const NavigationController* stack, bool did, bool animated);
// Asks whether to leave a running update; true when the user confirms (the second button).
bool confirmLeavingRun(QWidget* parent);

}  // namespace wizard_frame
