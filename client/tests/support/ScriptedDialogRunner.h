#pragma once
// Answers the program's alerts, modal windows and sheets in tests, and records them. Installed
// for the life of the object.
//
//   ScriptedDialogRunner dialogs;
//   dialogs.answerAlerts({1});              // the next alert: its second button
//   ... code under test ...
//   EXPECT_EQ(dialogs.alerts().at(0).messageKey, "QuitConfirmTitle");
//
// By default a question is answered as it is asked (after setOnAlert / setOnModal have seen it
// open). Held (holdQuestions), questions stay open until the test answers them, so that the test
// can make something happen while one is open (the run ends, the page goes, the device leaves):
//
//   dialogs.holdQuestions();
//   page->cancelButton()->click();          // asks
//   ... the run ends ...
//   EXPECT_TRUE(dialogs.openQuestions().isEmpty()) << "the question went with its page";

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
  // Called with each alert while it is open (before it is answered).
  void setOnAlert(std::function<void(const AlertSpec&)> onAlert) { mOnAlert = std::move(onAlert); }
  // Called with each modal window while it is open (before it is answered).
  void setOnModal(std::function<void(QDialog&)> onModal) { mOnModal = std::move(onModal); }
  // End codes for the next modal windows; beyond them 0.
  void answerModals(const QList<int>& codes) { mModalAnswers = codes; }
  // Called with each sheet as it begins (after it is shown); the test ends it when it wants.
  void setOnSheet(std::function<void(QDialog*)> onSheet) { mOnSheet = std::move(onSheet); }

  // From now on alerts and modal windows stay open until the test answers them (answerOpen), a
  // window ends itself, or they close by themselves (their asker went, it ended them).
  void holdQuestions(bool hold = true) { mHold = hold; }
  // The alerts and modal windows open now, oldest first.
  QList<OpenQuestion*> openQuestions() const;
  // The message keys of the open alerts, oldest first.
  QStringList openAlertMessages() const;
  // Answers the newest open alert or window: an alert's button, a window's end code; false when
  // none is open.
  bool answerOpen(int answer);
  // How many questions closed without an answer reaching their asker (it went, or ended them).
  int closedUnanswered() const { return mClosedUnanswered; }

  const QList<AlertSpec>& alerts() const { return mAlerts; }
  QStringList alertMessages() const;
  const QStringList& modalNames() const { return mModals; }
  QList<QDialog*> sheets() const;
  // The newest sheet still open, or null.
  QDialog* openSheet() const;

  Question askFor(const AlertSpec& alert, QObject* asker, std::function<void(const Answer&)> answered) override;
  Question open(QDialog* window, QObject* asker, std::function<void(int)> ended) override;
  Question beginSheet(QDialog* sheet, QWidget* asker, std::function<void(int)> ended) override;

 private:
  // Keeps the question among the open ones until it closes, counting one that closes unanswered.
  void follow(OpenQuestion* question);

  QList<int> mAlertAnswers;
  QList<int> mModalAnswers;
  QList<bool> mSuppressionAnswers;
  std::function<void(const AlertSpec&)> mOnAlert;
  std::function<void(QDialog&)> mOnModal;
  QList<AlertSpec> mAlerts;
  QStringList mModals;
  QList<QPointer<QDialog>> mSheets;
  std::function<void(QDialog*)> mOnSheet;
  bool mHold = false;
  QList<QPointer<OpenQuestion>> mOpen;
  int mClosedUnanswered = 0;
};
