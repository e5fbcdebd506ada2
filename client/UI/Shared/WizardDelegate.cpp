#include "client/UI/Shared/WizardDelegate.h"

#include "client/Util/Texts.h"

QString stepTitle(int step, int total, const QString& title) {
  return fillText(QStringLiteral("StepTitleFormat"), {QString::number(step), QString::number(total), title});
}

QString stepTitle(const WizardDelegate* wizard, const QString& title, int stepWithout, int totalWithout) {
  return wizard ? stepTitle(wizard->currentStep() + 1, wizard->totalSteps(), title)
                : stepTitle(stepWithout, totalWithout, title);
}
