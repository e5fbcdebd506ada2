#include "client/Util/DialogRunner.h"

#include "client/Util/SheetAttachment.h"
#include "client/Util/WidgetHelpers.h"

#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>

namespace {
std::atomic<DialogRunner*> gInstalled{nullptr};
}  // namespace

DialogRunner& DialogRunner::shared() {
  if (DialogRunner* installed = gInstalled.load()) return *installed;
  static QtDialogRunner runner;
  return runner;
}

void DialogRunner::setShared(DialogRunner* runner) { gInstalled.store(runner); }

AlertBox QtDialogRunner::alertBox(const AlertSpec& alert, QWidget* parent) {
  AlertBox out;
  out.box = std::make_unique<QMessageBox>(parent);
  QMessageBox& box = *out.box;
  box.setIcon(alert.style == AlertStyle::Critical ? QMessageBox::Critical : QMessageBox::Information);
  box.setText(localizedString(alert.messageKey));
  box.setTextFormat(Qt::PlainText);
  // Titled with what it says, its message (which the body shows whole, where a title bar may cut
  // it short).
  box.setWindowTitle(box.text());
  if (!alert.icon.isNull())
    box.setIconPixmap(QPixmap::fromImage(alert.icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  if (!alert.informativeText.isEmpty()) box.setInformativeText(alert.informativeText);
  else if (!alert.informativeKey.isEmpty()) box.setInformativeText(localizedString(alert.informativeKey));
  if (!alert.suppressionKey.isEmpty()) {
    out.suppression = new QCheckBox(localizedString(alert.suppressionKey), &box);
    box.setCheckBox(out.suppression);
  }
  for (const QString& key : alert.buttonKeys) {
    QPushButton* button = box.addButton(localizedString(key), QMessageBox::AcceptRole);
    if (out.buttons.isEmpty() && !alert.firstButtonWithoutDefault && !alert.destroysData) box.setDefaultButton(button);
    if (alert.firstButtonWithoutDefault) button->setAutoDefault(false);
    out.buttons << button;
  }
  if (!alert.extraButtonText.isEmpty()) out.buttons << box.addButton(alert.extraButtonText, QMessageBox::AcceptRole);
  // Escape gives the answer that declines (Cancel, No Thanks, Not Now...), as the desktop's alerts
  // do; an alert of one button is closed by it as well.
  static const QStringList kDeclining{
      QStringLiteral("Cancel"),      QStringLiteral("cancel"),          QStringLiteral("NoThanks"),
      QStringLiteral("NotNow"),      QStringLiteral("DontQuit"),        QStringLiteral("DontAllow"),
      QStringLiteral("DoThisLater"), QStringLiteral("LeavePageCancel"), QStringLiteral("WlcContinuePurchaseButton")};
  QAbstractButton* declining = nullptr;
  for (qsizetype i = 0; i < alert.buttonKeys.size() && i < out.buttons.size(); ++i)
    if (kDeclining.contains(alert.buttonKeys.at(i))) {
      declining = out.buttons.at(i);
      box.setEscapeButton(declining);
      break;
    }
  if (alert.destroysData) {
    // Neither Return nor Escape destroys anything: both decline.
    for (QAbstractButton* button : std::as_const(out.buttons)) {
      if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
    }
    if (auto* push = qobject_cast<QPushButton*>(declining)) {
      push->setAutoDefault(true);
      box.setDefaultButton(push);
    }
  }
  return out;
}

int QtDialogRunner::runAlert(const AlertSpec& alert, QWidget* parent) {
  const AlertBox alertBox = QtDialogRunner::alertBox(alert, parent);
  ownByProgramWindow(alertBox.box.get());
  alertBox.box->exec();
  if (alert.suppressed) *alert.suppressed = alertBox.suppression && alertBox.suppression->isChecked();
  const auto index = alertBox.buttons.indexOf(alertBox.box->clickedButton());
  return index < 0 ? 0 : int(index);
}

int QtDialogRunner::runModal(QDialog& dialog) {
  // A window opened without an owner is still one of the program's dialogs.
  ownByProgramWindow(&dialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  return dialog.exec();
}

void QtDialogRunner::beginSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended) {
  if (!sheet) return;
  attachSheet(sheet, parent, std::move(ended));
  sheet->open();
}
