#pragma once
// A wizard stand-in for the tests of wizard pages: it records what the page asks for (next
// step, inserted pages, cancel, steps hidden) and answers the step questions from its fields.

#include "client/UI/Shared/WizardDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class FakeWizardDelegate : public QObject, public WizardDelegate {
  Q_OBJECT
  Q_INTERFACES(WizardDelegate)

 public:
  void navigateToNextStep() override { ++navigations; }
  void skipToNextStep() override {
    ++skips;
    navigateToNextStep();
  }
  void insertAndNavigateToPage(QWidget* page) override { inserted << page; }
  void cancelWizard() override { ++cancels; }
  bool isFinalStep() const override { return step + 1 >= total; }
  int currentStep() const override { return step; }
  int totalSteps() const override { return total; }
  void retrySetupSteps() override { ++retries; }
  bool stepsHidden() const override { return hidden; }
  void setStepsHidden(bool h) override { hidden = h; }
  void completeWizard() override { ++completions; }
  void failWizard() override { ++failures; }

  void reset() {
    navigations = skips = cancels = retries = completions = failures = 0;
    hidden = false;
    inserted.clear();
  }

  int navigations = 0;
  int skips = 0;
  int cancels = 0;
  int retries = 0;
  int completions = 0;
  int failures = 0;
  bool hidden = false;
  int step = 0;
  int total = 2;
  QList<QPointer<QWidget>> inserted;
};
