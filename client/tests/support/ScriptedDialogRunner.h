#pragma once
// Answers the program's alerts, modal windows and sheets in tests, and records them. Installed
// for the life of the object.
//
//   ScriptedDialogRunner dialogs;
//   dialogs.answerAlerts({1});              // the next alert: its second button
//   ... code under test ...
//   EXPECT_EQ(dialogs.alerts().at(0).messageKey, "QuitConfirmTitle");

#include "client/Util/DialogRunner.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

class ScriptedDialogRunner : public DialogRunner {
 public:
  ScriptedDialogRunner();
  ~ScriptedDialogRunner() override;

  // Button indexes for the next alerts, in order; alerts beyond them get 0 (the default button).
  void answerAlerts(const QList<int>& answers) { mAlertAnswers = answers; }
  // Suppression check box states for the next alerts that have one; beyond them unticked.
  void answerSuppression(const QList<bool>& ticked) { mSuppressionAnswers = ticked; }
  // Called with each alert while it is "open" (before it is answered).
  void setOnAlert(std::function<void(const AlertSpec&)> onAlert) { mOnAlert = std::move(onAlert); }
  // Called with each modal window while it runs (before it is answered).
  void setOnModal(std::function<void(QDialog&)> onModal) { mOnModal = std::move(onModal); }
  // End codes for the next modal windows; beyond them 0.
  void answerModals(const QList<int>& codes) { mModalAnswers = codes; }
  // Called with each sheet as it begins (after it is shown); the test ends it when it wants.
  void setOnSheet(std::function<void(QDialog*)> onSheet) { mOnSheet = std::move(onSheet); }

  const QList<AlertSpec>& alerts() const { return mAlerts; }
  QStringList alertMessages() const;
  const QStringList& modalNames() const { return mModals; }
  QList<QDialog*> sheets() const;
  // The newest sheet still open, or null.
  QDialog* openSheet() const;

  int runAlert(const AlertSpec& alert, QWidget* parent) override;
  int runModal(QDialog& dialog) override;
  void beginSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended) override;

 private:
  QList<int> mAlertAnswers;
  QList<int> mModalAnswers;
  QList<bool> mSuppressionAnswers;
  std::function<void(const AlertSpec&)> mOnAlert;
  std::function<void(QDialog&)> mOnModal;
  QList<AlertSpec> mAlerts;
  QStringList mModals;
  QList<QPointer<QDialog>> mSheets;
  std::function<void(QDialog*)> mOnSheet;
};
