#pragma once
// What the wizards share about the frame around their pages (the update wizards, the regional-map
// wizard, the add-device and add-vessel wizards): the run's steps, opening a step's door for the
// run, the step bar, the home button and the question before leaving a running update.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class NavigationController;
class OperationQueueProxy;
class WizardDelegate;
class QPushButton;
class StepDescriptor;
class UpdateRequest;

// A page of a run with a Cancel of its own (none while it has no such button): while it shows, the
// run's Cancel stays hidden (wizard_frame::showRunCancel).
class PageWithOwnCancel {
 public:
  virtual ~PageWithOwnCancel() = default;
  virtual QPushButton* cancelButton() const = 0;
};

// One step of the run: its title key, its step key and its pages in order.
struct WizardStep {
  QString titleKey;
  QString stepKey;
  QList<QPointer<QWidget>> pages;
};

// A wizard's steps, the page it stands at among them, and the frame that shows them: the step
// bar's area above the area of the pages (wizard_frame::layOutFrame) and the step bar itself.
struct WizardStepRun {
  QList<WizardStep> steps;
  QList<StepDescriptor*> descriptors;
  int step = 0;
  int subStep = 0;
  QWidget* stepBar = nullptr;
  QWidget* content = nullptr;
  QPointer<StepIndicatorViewController> indicator;
  bool barHidden = false;

  // Whether the run stands at the last page of the last step.
  bool isFinal() const;
  // Moves to the next page (not past the final one) and answers it; `newStep` tells whether a
  // new step began.
  QWidget* advance(bool& newStep);
  // Moves the step bar on to the step the run stands at.
  void showStepOnBar() const;
  // Shows or hides the step bar of `wizard` (and the space above it).
  void setBarHidden(QWidget* wizard, bool hidden);
  // Deletes the pages never shown: they are not children of the wizard's stack, so nothing else
  // deletes them (the wizard's end, and a wizard that builds its steps anew).
  void deleteUnshownPages() const;
};

namespace wizard_frame {

// The wizard's layout: the step bar area above the area of its pages.
struct Frame {
  QWidget* stepBar;
  QWidget* content;
};
Frame layOutFrame(QWidget* wizard);

// The step page behind the door (an update step's, UpdateStepDoors.h), with the wizard, and the
// run's queue and request where the step takes them, added to `args`.
template <doors::Page Door>
QWidget* stepPage(typename Door::Args args, WizardDelegate* wizard, const std::shared_ptr<OperationQueueProxy>& queue,
                  const UpdateRequest& request, const PageContext& context) {
  args.wizardDelegate = wizard;
  if constexpr (requires { args.queueProxy; }) args.queueProxy = queue;
  if constexpr (requires { args.updateRequest; }) args.updateRequest = request;
  return doors::open<Door>(context, args);
}
// One step descriptor per step, with its localized title and its pages, owned by `parent`.
QList<StepDescriptor*> stepDescriptors(const QList<WizardStep>& steps, QObject* parent);
// Shows or hides the step bar above the wizard's pages (and the space above it).
void setStepBarHidden(QWidget* wizard, QWidget* stepBar, bool hidden);
// Whether the page the wizard's stack shows asks for the home button to be disabled.
bool visiblePageDisablesHome(const NavigationController* stack);
// Passes the wizard's disappearance on to the page its stack shows.
void passDisappearance(const NavigationController* stack, bool did, bool animated);
// Asks whether to leave a running update: `decided` gets true when the user confirms (the second
// button), while `asker` lives. The question closes with the asker; the asker ends it when the
// run ends first (it asks about leaving a run that is over then).
Question confirmLeavingRun(QWidget* asker, std::function<void(bool)> decided);

// The way out of a running operation's page: a button of the text of `titleKey` (named
// "runCancelButton") under the wizard's pages, which Escape presses too while it shows; it runs
// `cancel`. Hidden until showRunCancel shows it.
QPushButton* addRunCancel(QWidget* wizard, const QString& titleKey, std::function<void()> cancel);
// Shows the button while the page `stack` shows keeps the Home button disabled (an operation
// runs) and has no Cancel of its own (PageWithOwnCancel); hides it otherwise (and with no stack).
// Escape is the button's only while it shows.
void showRunCancel(QPushButton* button, const NavigationController* stack);

}  // namespace wizard_frame
