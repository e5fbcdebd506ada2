#include "client/tests/support/ScriptedDialogRunner.h"

ScriptedDialogRunner::ScriptedDialogRunner() { DialogRunner::setShared(this); }

ScriptedDialogRunner::~ScriptedDialogRunner() {
  DialogRunner::setShared(nullptr);
  // What is still open is the test's no more.
  for (const QPointer<OpenQuestion>& question : std::as_const(mOpen))
    if (question) question->setOnClose({});
}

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

QList<OpenQuestion*> ScriptedDialogRunner::openQuestions() const {
  QList<OpenQuestion*> out;
  for (const QPointer<OpenQuestion>& question : mOpen)
    if (question && !question->isClosed()) out << question.data();
  return out;
}

QStringList ScriptedDialogRunner::openAlertMessages() const {
  QStringList out;
  for (OpenQuestion* question : openQuestions())
    if (question->alert()) out << question->alert()->messageKey;
  return out;
}

bool ScriptedDialogRunner::answerOpen(int answer) {
  const QList<OpenQuestion*> open = openQuestions();
  if (open.isEmpty()) return false;
  OpenQuestion* newest = open.last();
  const bool suppressed = newest->alert() && !newest->alert()->suppressionKey.isEmpty() &&
                          !mSuppressionAnswers.isEmpty() && mSuppressionAnswers.takeFirst();
  newest->answer({answer, suppressed});
  return true;
}

void ScriptedDialogRunner::follow(OpenQuestion* question) {
  mOpen << question;
  question->setOnClose([this](bool answered) {
    if (!answered) ++mClosedUnanswered;
  });
}

Question ScriptedDialogRunner::askFor(const AlertSpec& alert, QObject* asker,
                                      std::function<void(const Answer&)> answered) {
  auto* question = new OpenQuestion(OpenQuestion::Kind::Alert, asker, std::move(answered));
  question->setAlert(alert);
  follow(question);
  const QPointer<OpenQuestion> open(question);
  mAlerts << alert;
  if (mOnAlert) mOnAlert(alert);
  if (mHold || !open || open->isClosed()) return Question(open);
  const bool suppressed =
      !alert.suppressionKey.isEmpty() && !mSuppressionAnswers.isEmpty() && mSuppressionAnswers.takeFirst();
  open->answer({mAlertAnswers.isEmpty() ? 0 : mAlertAnswers.takeFirst(), suppressed});
  return Question(open);
}

Question ScriptedDialogRunner::open(QDialog* window, QObject* asker, std::function<void(int)> ended) {
  if (!window) return {};
  auto* question = OpenQuestion::forDialog(OpenQuestion::Kind::Window, window, asker, std::move(ended));
  follow(question);
  const QPointer<OpenQuestion> open(question);
  mModals << window->objectName();
  if (mOnModal) mOnModal(*window);
  if (!open || open->isClosed()) return Question(open);
  if (mHold) {
    // Held, a window that ends itself (its device came, its operation ended) answers with its code.
    question->answerOnFinish(window);
    return Question(open);
  }
  open->answer({mModalAnswers.isEmpty() ? 0 : mModalAnswers.takeFirst()});
  return Question(open);
}

Question ScriptedDialogRunner::beginSheet(QDialog* sheet, QWidget* asker, std::function<void(int)> ended) {
  if (!sheet) return {};
  const QPointer<OpenQuestion> question =
      OpenQuestion::forDialog(OpenQuestion::Kind::Sheet, sheet, asker, std::move(ended));
  mSheets << sheet;
  sheet->show();
  if (mOnSheet) mOnSheet(sheet);
  return Question(question);
}
