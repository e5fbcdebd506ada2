#include "client/UI/Shared/WizardFrame.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace wizard_frame {

namespace {
constexpr int kSpaceAboveSteps = 25;
constexpr int kAlertSecondButton = 1;  // the alert's second button (response 1001)
}  // namespace

Frame layOutFrame(QWidget* wizard) {
  auto* layout = new QVBoxLayout(wizard);
  layout->setContentsMargins(0, kSpaceAboveSteps, 0, 0);
  layout->setSpacing(0);
  auto* stepBar = new QWidget(wizard);
  stepBar->setObjectName(QStringLiteral("wizardStepIndicatorView"));
  stepBar->setFixedHeight(80);
  auto* content = new QWidget(wizard);
  content->setObjectName(QStringLiteral("wizardContentView"));
  layout->addWidget(stepBar);
  layout->addWidget(content, 1);
  return {stepBar, content};
}

QList<StepDescriptor*> stepDescriptors(const QList<WizardStep>& steps, QObject* parent) {
  QList<StepDescriptor*> descriptors;
  for (const auto& step : steps) {
    QVariantList group;
    for (const auto& page : step.pages) group << QVariant::fromValue<QObject*>(page.data());
    descriptors << new StepDescriptor(localizedString(step.titleKey), step.stepKey, group, parent);
  }
  return descriptors;
}

void setStepBarHidden(QWidget* wizard, QWidget* stepBar, bool hidden) {
  stepBar->setVisible(!hidden);
  if (auto* box = qobject_cast<QVBoxLayout*>(wizard->layout()))
    box->setContentsMargins(0, hidden ? 0 : kSpaceAboveSteps, 0, 0);
}

bool visiblePageDisablesHome(const NavigationController* stack) {
  QWidget* page = stack ? stack->visibleViewController() : nullptr;
  return nav_bar_aware::wish(page, NavBarPart::kHomeDisabled).value_or(false);
}

void passDisappearance(const NavigationController* stack, bool did, bool animated) {
  QWidget* page = stack ? stack->visibleViewController() : nullptr;
  auto* listener = dynamic_cast<PageStackViewController*>(page);
  if (!listener) return;
  if (did) listener->viewDidDisappear(animated);
  else listener->viewWillDisappear(animated);
}

Question confirmLeavingRun(QWidget* asker, std::function<void(bool)> decided) {
  return DialogRunner::shared().ask(AlertSpec{QStringLiteral("LeavePageTitle"),
                                              QStringLiteral("LeavePageDuringUpdates"),
                                              {QStringLiteral("LeavePageCancel"), QStringLiteral("LeavePageConfirm")}},
                                    asker, [decided = std::move(decided)](int answer) {
                                      if (decided) decided(answer == kAlertSecondButton);
                                    });
}

QPushButton* addRunCancel(QWidget* wizard, const QString& titleKey, std::function<void()> cancel) {
  auto* button = new QPushButton(localizedString(titleKey), wizard);
  button->setObjectName(QStringLiteral("runCancelButton"));
  button->hide();
  auto* row = new QHBoxLayout;
  // Lined up with the buttons the pages end in.
  row->setContentsMargins(margin_set::kPageOverButtons);
  row->addStretch(1);
  row->addWidget(button);
  if (auto* column = qobject_cast<QVBoxLayout*>(wizard->layout())) column->addLayout(row);
  QObject::connect(button, &QPushButton::clicked, wizard, std::move(cancel));
  // Escape anywhere in the window while the button shows (taken only then: a page's own Cancel
  // answers Escape otherwise).
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), button);
  escape->setContext(Qt::WindowShortcut);
  escape->setEnabled(false);
  QObject::connect(escape, &QShortcut::activated, button, [button] {
    if (button->isVisible() && button->isEnabled()) button->click();
  });
  return button;
}

void showRunCancel(QPushButton* button, const NavigationController* stack) {
  if (!button) return;
  QWidget* page = stack ? stack->visibleViewController() : nullptr;
  const auto* withCancel = dynamic_cast<const PageWithOwnCancel*>(page);
  const bool ownCancel = withCancel && withCancel->cancelButton();
  const bool shown = visiblePageDisablesHome(stack) && !ownCancel;
  button->setVisible(shown);
  if (auto* escape = button->findChild<QShortcut*>()) escape->setEnabled(shown);
}

}  // namespace wizard_frame

bool WizardStepRun::isFinal() const {
  return step >= steps.size() - 1 && (steps.isEmpty() || subStep >= steps[step].pages.size() - 1);
}

QWidget* WizardStepRun::advance(bool& newStep) {
  newStep = false;
  if (isFinal()) return nullptr;
  if (subStep < steps[step].pages.size() - 1) return steps[step].pages[++subStep];
  subStep = 0;
  newStep = true;
  return steps[++step].pages.value(0);
}

void WizardStepRun::showStepOnBar() const {
  if (indicator) indicator->advanceToStepWithKey(steps[step].stepKey);
}

void WizardStepRun::setBarHidden(QWidget* wizard, bool hidden) {
  barHidden = hidden;
  wizard_frame::setStepBarHidden(wizard, stepBar, hidden);
}

void WizardStepRun::deleteUnshownPages() const {
  for (const WizardStep& step : steps)
    for (const QPointer<QWidget>& page : step.pages)
      if (page && !page->parent()) delete page.data();
}
