#include "client/Util/DialogRunner.h"

#include "client/Util/SheetAttachment.h"
#include "client/Util/WidgetHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<DialogRunner*> gInstalled{nullptr};

// The window an asker's question stands over: the asker's own window, else the program's.
QWidget* windowOf(QObject* asker) {
  if (auto* widget = qobject_cast<QWidget*>(asker)) return widget->window();
  return programWindow();
}
}  // namespace

OpenQuestion::OpenQuestion(Kind kind, QObject* asker, std::function<void(const Answer&)> answered)
    : mKind(kind), mAsker(asker), mHasAsker(asker != nullptr), mAnswered(std::move(answered)) {
  // The question goes with its asker: closed at once, its answer never handed on.
  if (asker) QObject::connect(asker, &QObject::destroyed, this, [this] { end(); });
}

OpenQuestion::~OpenQuestion() {
  mAnswered = nullptr;
  if (!mClosed) closeShown(false);
}

OpenQuestion* OpenQuestion::forDialog(Kind kind, QDialog* dialog, QObject* asker, std::function<void(int)> ended) {
  auto* question = new OpenQuestion(kind, asker, [ended = std::move(ended)](const Answer& answer) {
    if (ended) ended(answer.button);
  });
  question->setShown(dialog);
  if (kind == Kind::Sheet) {
    attachSheet(dialog, qobject_cast<QWidget*>(asker), [question = QPointer<OpenQuestion>(question)](int code) {
      if (question) question->answer({code});
    });
  }
  return question;
}

void OpenQuestion::answerOnFinish(QDialog* window) {
  QObject::connect(window, &QDialog::finished, this, [this](int code) { answer({code}); });
}

void OpenQuestion::setAlert(const AlertSpec& alert) { mAlert = std::make_unique<AlertSpec>(alert); }

void OpenQuestion::setShown(QWidget* shown) {
  mShown = shown;
  // A window deleted by its owner (its parent went) closes the question unanswered.
  if (shown) QObject::connect(shown, &QObject::destroyed, this, [this] { end(); });
}

void OpenQuestion::answer(const Answer& answer) {
  if (mClosed) return;
  std::function<void(const Answer&)> answered = std::move(mAnswered);
  const bool lives = askerLives();
  close(lives);
  if (answered && lives) answered(answer);
}

void OpenQuestion::end() {
  if (mClosed) return;
  mAnswered = nullptr;
  close(false);
}

void OpenQuestion::close(bool answered) {
  closeShown(answered);
  deleteLater();
}

void OpenQuestion::closeShown(bool answered) {
  mClosed = true;
  if (auto onClose = std::move(mOnClose)) onClose(answered);
  if (QWidget* shown = mShown.data()) {
    QObject::disconnect(shown, nullptr, this, nullptr);
    // A sheet whose asker lives is its caller's, closed only; everything else goes. Later: the
    // answer may still read the window, and the window may be in the middle of its own code.
    shown->hide();
    if (mKind != Kind::Sheet || !askerLives()) shown->deleteLater();
  }
  mShown = nullptr;
}

void Question::end() {
  if (OpenQuestion* open = mOpen.data()) open->end();
}

Question DialogRunner::ask(const AlertSpec& alert, QObject* asker, std::function<void(int)> answered) {
  return askFor(alert, asker, [answered = std::move(answered)](const Answer& answer) {
    if (answered) answered(answer.button);
  });
}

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
  keepTitleWhole(box);
  return out;
}

int QtDialogRunner::titleWidth(const QString& title) {
  // A title bar draws the title in the bold window font and keeps room for the window's own
  // buttons at the sides.
  QFont font = QApplication::font();
  font.setBold(true);
  constexpr int kTitleBarButtons = 160;
  return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtons;
}

void QtDialogRunner::keepTitleWhole(QMessageBox& box) {
  // A message box sizes itself to its contents; a row as wide as the title keeps a short text's
  // box from cutting its title. The screen's width bounds it.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  int width = titleWidth(box.windowTitle());
  if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() * 3 / 4);
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

Question QtDialogRunner::askFor(const AlertSpec& alert, QObject* asker, std::function<void(const Answer&)> answered) {
  auto* question = new OpenQuestion(OpenQuestion::Kind::Alert, asker, std::move(answered));
  question->setAlert(alert);
  AlertBox alertBox = QtDialogRunner::alertBox(alert, windowOf(asker));
  QMessageBox* box = alertBox.box.release();
  const QList<QAbstractButton*> buttons = alertBox.buttons;
  const QPointer<QCheckBox> suppression = alertBox.suppression;
  question->setShown(box);
  QObject::connect(box, &QDialog::finished, question, [question, box, buttons, suppression] {
    const auto index = buttons.indexOf(box->clickedButton());
    question->answer({index < 0 ? 0 : int(index), suppression && suppression->isChecked()});
  });
  ownByProgramWindow(box);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
  return Question(question);
}

Question QtDialogRunner::open(QDialog* window, QObject* asker, std::function<void(int)> ended) {
  return showUntilEnded(window, asker, std::move(ended));
}

Question DialogRunner::showUntilEnded(QDialog* window, QObject* asker, std::function<void(int)> ended) {
  if (!window) return {};
  auto* question = OpenQuestion::forDialog(OpenQuestion::Kind::Window, window, asker, std::move(ended));
  question->answerOnFinish(window);
  // A window opened without an owner is still one of the program's dialogs.
  ownByProgramWindow(window);
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  return Question(question);
}

Question QtDialogRunner::beginSheet(QDialog* sheet, QWidget* asker, std::function<void(int)> ended) {
  if (!sheet) return {};
  auto* question = OpenQuestion::forDialog(OpenQuestion::Kind::Sheet, sheet, asker, std::move(ended));
  sheet->open();
  return Question(question);
}
