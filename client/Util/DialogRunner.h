#pragma once
// Every alert, modal window and sheet of the program goes through one runner, so tests can answer
// them (client/tests/support/ScriptedDialogRunner.h) instead of waiting for a person.
//
// A question never outlives what asked it. The runner never waits for the answer: it shows the
// question and returns at once (no event loop of its own, in which the page that asked could be
// destroyed while its code waits below). The answer goes to a callback, and only while the asker
// lives; when the asker goes, its open questions close with it, unanswered. The asker may also end
// a question itself when what it asks about has ended (Question::end):
//
//   DialogRunner::shared().ask(alert, this, [this](int button) { ... });   // runs only while `this` lives
//   mQuestion = DialogRunner::shared().open(window, this, [this](int code) { ... });
//   mQuestion.end();                                                       // what it asked about is over
//
// Code after the call runs before the answer: what depends on the answer goes into the callback.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QDialog;
class QMessageBox;

enum class AlertStyle { Normal, Critical };

// An alert by text keys; the first button is the default unless `firstButtonWithoutDefault`.
struct AlertSpec {
  QString messageKey;
  QString informativeKey;
  QStringList buttonKeys;
  AlertStyle style = AlertStyle::Normal;
  // A text already made (formatted with values), shown in place of the informative key's text.
  QString informativeText{};
  // Set: a suppression check box with the text of this key; whether it was ticked is handed to
  // the answer (Answer::suppressed).
  QString suppressionKey{};
  // The first button does not answer the Return key.
  bool firstButtonWithoutDefault = false;
  // An answer destroys data (erases a card, removes an app, a device, music): the declining
  // button (Cancel) is the default and Escape's answer, and no other button answers Return.
  bool destroysData = false;
  // Set: one more button after the keys' buttons, with this text already made.
  QString extraButtonText{};
  // Set: the alert shows this picture in place of the standard icon.
  QImage icon{};
};

// The answer to an alert: the index of the button pressed (0 is the first button) and, for an
// alert with a suppression check box, whether it was ticked.
struct Answer {
  int button = 0;
  bool suppressed = false;
};

// A question while it is open: its asker (the page or window it belongs to), what it shows, and
// the callback its answer goes to. It closes once: answered, ended, or with its asker.
class OpenQuestion : public QObject {
 public:
  enum class Kind { Alert, Window, Sheet };

  // `asker` null: the question belongs to the program and its answer always goes on.
  OpenQuestion(Kind kind, QObject* asker, std::function<void(const Answer&)> answered);
  ~OpenQuestion() override;
  // The question of a window or a sheet, `ended` getting its end code; not shown yet. A sheet's
  // end code comes through its attachment (attachSheet), a window's once the caller hands it on
  // (answerOnFinish, or answer()).
  static OpenQuestion* forDialog(Kind kind, QDialog* dialog, QObject* asker, std::function<void(int)> ended);
  // The window's own end (finished) answers the question with its end code.
  void answerOnFinish(QDialog* window);

  Kind kind() const { return mKind; }
  // The alert asked (an alert's question), else null.
  const AlertSpec* alert() const { return mAlert.get(); }
  void setAlert(const AlertSpec& alert);
  // The widget on screen (the alert's box, the window, the sheet), null before it is shown. The
  // question owns a box and a window and deletes them as it closes; a sheet stays its caller's,
  // unless its asker goes.
  QWidget* shown() const { return mShown; }
  void setShown(QWidget* shown);
  QObject* asker() const { return mAsker; }
  // Whether the answer would still go to a living asker.
  bool askerLives() const { return !mHasAsker || mAsker; }
  bool isClosed() const { return mClosed; }

  // Closes the question and, while its asker lives, hands on the answer.
  void answer(const Answer& answer);
  // Closes it unanswered.
  void end();
  // Told once as the question closes, whether its answer went to its asker (a runner that
  // follows its questions).
  void setOnClose(std::function<void(bool answered)> onClose) { mOnClose = std::move(onClose); }

 private:
  void close(bool answered);
  void closeShown(bool answered);

  Kind mKind;
  std::unique_ptr<AlertSpec> mAlert;
  QPointer<QObject> mAsker;
  bool mHasAsker = false;
  QPointer<QWidget> mShown;
  std::function<void(const Answer&)> mAnswered;
  std::function<void(bool)> mOnClose;
  bool mClosed = false;
};

// An asked question, for its asker to end when what it asks about is over (the run that leaving
// would cancel has ended, the device it would change has gone). Empty once the question closed.
class Question {
 public:
  Question() = default;
  explicit Question(OpenQuestion* open) : mOpen(open) {}
  bool isOpen() const { return mOpen && !mOpen->isClosed(); }
  // Closes the question unanswered; nothing when it is closed already.
  void end();

 private:
  QPointer<OpenQuestion> mOpen;
};

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;

  static DialogRunner& shared();
  // Installs another runner (tests); the caller keeps ownership; null restores the default.
  static void setShared(DialogRunner* runner);

  // Shows the alert over the asker's window (the program's window when the asker is no widget or
  // null); `answered` gets the button pressed while the asker lives.
  Question ask(const AlertSpec& alert, QObject* asker, std::function<void(int)> answered = {});
  // The same with the whole answer (the suppression check box's state).
  virtual Question askFor(const AlertSpec& alert, QObject* asker, std::function<void(const Answer&)> answered) = 0;
  // Shows the window modally for the whole application and takes it: it is deleted once `ended`
  // has had its end code, or closed and deleted unanswered when the asker goes. A window without
  // an owner is made a dialog of the program's window (over it, no taskbar entry of its own).
  virtual Question open(QDialog* window, QObject* asker, std::function<void(int)> ended = {}) = 0;
  // Shows, as open() does, a window nobody answers: it ends itself (an operation's progress
  // window, closed as its operation ends), so every runner shows it as it is.
  Question showUntilEnded(QDialog* window, QObject* asker, std::function<void(int)> ended = {});
  // Shows a sheet: the dialog window-modal over the asker's window; `ended` gets its end code
  // while the asker lives. The sheet stays its caller's; when the asker goes it is closed and
  // deleted.
  virtual Question beginSheet(QDialog* sheet, QWidget* asker, std::function<void(int)> ended) = 0;
};

// The message box of an alert, titled with its message and showing it in its body, with
// its buttons in the alert's order and its suppression check box (null without one).
struct AlertBox {
  std::unique_ptr<QMessageBox> box;
  QList<QAbstractButton*> buttons;
  QCheckBox* suppression = nullptr;
};

// The runner of the program: message boxes and dialogs on screen.
class QtDialogRunner final : public DialogRunner {
 public:
  static AlertBox alertBox(const AlertSpec& alert, QWidget* parent);
  // The width a window needs for its title bar to show `title` whole.
  static int titleWidth(const QString& title);
  // Widens a message box to its title's width.
  static void keepTitleWhole(QMessageBox& box);
  Question askFor(const AlertSpec& alert, QObject* asker, std::function<void(const Answer&)> answered) override;
  Question open(QDialog* window, QObject* asker, std::function<void(int)> ended) override;
  Question beginSheet(QDialog* sheet, QWidget* asker, std::function<void(int)> ended) override;
};
