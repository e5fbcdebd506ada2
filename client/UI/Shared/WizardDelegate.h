#pragma once
// What the pages of an update wizard call back: move on, show an extra page, leave the run, and
// the step list's state. The wizard is a QObject offering this interface, so pages opened
// through their doors find it in their arguments with qobject_cast<WizardDelegate*>.

#include <QObject>

class QWidget;

class WizardDelegate {
 public:
  virtual ~WizardDelegate() = default;
  // The current page is done: the next page, or the end of the run.
  virtual void navigateToNextStep() = 0;
  // The user skips the current step: as navigateToNextStep, and the step row shows the step as
  // skipped rather than done.
  virtual void skipToNextStep() { navigateToNextStep(); }
  // Shows the page on top of the wizard's stack without moving the step.
  virtual void insertAndNavigateToPage(QWidget* page) = 0;
  // Cancels every operation of the run and returns to the dashboard; no banner follows.
  virtual void cancelWizard() = 0;
  virtual bool isFinalStep() const = 0;
  virtual int currentStep() const = 0;
  virtual int totalSteps() const = 0;
  // Optional, for a wizard whose steps come from set-up work: builds the steps again; the
  // current step and page keep their indices.
  virtual void retrySetupSteps() {}
  // Optional, for a wizard whose step row may hide (a wizard without one never hides it).
  virtual bool stepsHidden() const { return false; }
  virtual void setStepsHidden(bool /*hidden*/) {}
  // Optional: renames the current step in the step row; finishes the wizard at once.
  virtual void setCurrentBubbleTitle(const QString& /*title*/) {}
  virtual void completeWizard() {}
  // Optional: leaves the run at once after a failure the page reported (and showed).
  virtual void failWizard() {}
};

// The one way to title a wizard's page with its step: "Step N of M: title" (StepTitleFormat), N
// counted from 1.
QString stepTitle(int step, int total, const QString& title);
// The same at the wizard's current step; a page shown without a wizard counts as step
// `stepWithout` of `totalWithout`.
QString stepTitle(const WizardDelegate* wizard, const QString& title, int stepWithout = 1, int totalWithout = 1);

#define WizardDelegate_iid "com.dodoze.ostrel.WizardDelegate"
Q_DECLARE_INTERFACE(WizardDelegate, WizardDelegate_iid)
