#include "client/tests/support/ScriptedDialogRunner.h"

#include "client/Util/SheetAttachment.h"

ScriptedDialogRunner::ScriptedDialogRunner() { DialogRunner::setShared(this); }

ScriptedDialogRunner::~ScriptedDialogRunner() { DialogRunner::setShared(nullptr); }

QStringList ScriptedDialogRunner::alertMessages() const {
  QStringList out;
  for (const AlertSpec& alert : mAlerts) out << alert.messageKey;
  return out;
}

QList<QDialog*> ScriptedDialogRunner::sheets() const {
  QList<QDialog*> out;
  for (const auto& sheet : mSheets)
    if (sheet) out << sheet.data();
  return out;
}

QDialog* ScriptedDialogRunner::openSheet() const {
  for (auto it = mSheets.crbegin(); it != mSheets.crend(); ++it)
    if (*it && (*it)->isVisible()) return it->data();
  return nullptr;
}

int ScriptedDialogRunner::runAlert(const AlertSpec& alert, QWidget*) {
  mAlerts << alert;
  if (mOnAlert) mOnAlert(alert);
  if (alert.suppressed) *alert.suppressed = !mSuppressionAnswers.isEmpty() && mSuppressionAnswers.takeFirst();
  return mAlertAnswers.isEmpty() ? 0 : mAlertAnswers.takeFirst();
}

int ScriptedDialogRunner::runModal(QDialog& dialog) {
  mModals << dialog.objectName();
  if (mOnModal) mOnModal(dialog);
  return mModalAnswers.isEmpty() ? 0 : mModalAnswers.takeFirst();
}

void ScriptedDialogRunner::beginSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended) {
  if (!sheet) return;
  attachSheet(sheet, parent, std::move(ended));
  mSheets << sheet;
  sheet->show();
  if (mOnSheet) mOnSheet(sheet);
}
