#pragma once
// Every modal alert, modal window and sheet of the program goes through one runner, so tests
// can answer them (client/tests/support/ScriptedDialogRunner.h) instead of blocking on them.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QDialog;
class QMessageBox;
class QWidget;

enum class AlertStyle { Normal, Critical };

// An alert by text keys; the first button is the default unless `firstButtonWithoutDefault`.
struct AlertSpec {
  QString messageKey;
  QString informativeKey;
  QStringList buttonKeys;
  AlertStyle style = AlertStyle::Normal;
  // A text already made (formatted with values), shown in place of the informative key's text.
  QString informativeText{};
  // Set: a suppression check box with the text of this key; its state is written to
  // `suppressed` when the alert ends.
  QString suppressionKey{};
  bool* suppressed = nullptr;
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

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;

  static DialogRunner& shared();
  // Installs another runner (tests); the caller keeps ownership; null restores the default.
  static void setShared(DialogRunner* runner);

  // Runs the alert modally; the index of the button pressed (0 is the first button).
  virtual int runAlert(const AlertSpec& alert, QWidget* parent) = 0;
  // Runs a window modally for the whole application; its end code. A window without an owner is
  // made a dialog of the program's window (over it, no taskbar entry of its own).
  virtual int runModal(QDialog& dialog) = 0;
  // Shows a sheet: the dialog window-modal over the parent's window; `ended` gets its end code.
  virtual void beginSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended) = 0;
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
  int runAlert(const AlertSpec& alert, QWidget* parent) override;
  int runModal(QDialog& dialog) override;
  void beginSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended) override;
};
