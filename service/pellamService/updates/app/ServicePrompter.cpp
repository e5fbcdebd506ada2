#include "service/pellamService/updates/app/ServicePrompter.h"

#include "core/util/AppIcons.h"
#include "core/util/DodozeBundles.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

QString MessageBoxPrompter::informativeText(const ServiceAlert& alert) {
  if (alert.informativeText.isEmpty()) return {};
  QString text = DodozeBundles::getClientLocalizedString(alert.informativeText);
  text.replace(QLatin1String("%@"), alert.informativeArgument);
  return text;
}

ServicePrompter::Answer MessageBoxPrompter::ask(const ServiceAlert& alert) {
  // The program's icon, read when the first alert needs it rather than at start-up.
  static const bool iconSet = [] {
    QApplication::setWindowIcon(AppIcons::applicationIcon());
    return true;
  }();
  (void)iconSet;
  QMessageBox box;
  box.setWindowTitle(QStringLiteral("Dodoze Ostrel"));
  if (!alert.messageText.isEmpty()) box.setText(DodozeBundles::getClientLocalizedString(alert.messageText));
  box.setInformativeText(informativeText(alert));
  QPushButton* first =
      box.addButton(DodozeBundles::getClientLocalizedString(alert.firstButton), QMessageBox::AcceptRole);
  box.addButton(DodozeBundles::getClientLocalizedString(alert.secondButton), QMessageBox::RejectRole);
  box.setDefaultButton(first);
  // Closing the box is the careful answer.
  box.setEscapeButton(first);
  box.exec();
  return box.clickedButton() == first ? Answer::FirstButton : Answer::SecondButton;
}

ServicePrompter::Answer ScriptedPrompter::ask(const ServiceAlert& alert) {
  std::lock_guard lock(mMutex);
  mAsked.append(alert);
  if (mAnswers.empty()) return Answer::FirstButton;
  const Answer answer = mAnswers.front();
  mAnswers.pop_front();
  return answer;
}

void ScriptedPrompter::push(Answer answer) {
  std::lock_guard lock(mMutex);
  mAnswers.push_back(answer);
}

QList<ServiceAlert> ScriptedPrompter::asked() const {
  std::lock_guard lock(mMutex);
  return mAsked;
}
