#pragma once
// The program's own buttons and small text-field kinds: the filled primary button (blue) and its
// warning form (red), a button with a minimum width, a large item button that only darkens while
// pressed, a pop-up button with a localised placeholder for no selection, a text field that
// reports clicks instead of editing and one that reports focus changes.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <atomic>
#include <initializer_list>
#include <optional>

class QBoxLayout;
class QHBoxLayout;

// A button of kind `Button` (QPushButton, PrimaryButton, ...) titled `title` and named `name`.
template <class Button = QPushButton>
Button* namedButton(const QString& title, const char* name, QWidget* parent) {
  auto* button = new Button(title, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}
// A row of buttons added at the foot of `column`: `leading` from its left end, a stretch, then
// `trailing` at its right end. The caller makes the buttons first, in the order of their focus.
QHBoxLayout* addButtonRow(QBoxLayout* column, std::initializer_list<QWidget*> leading,
                          std::initializer_list<QWidget*> trailing);

// A sheet's Cancel and Save buttons, made with `parent` and added in that order to `row` (Save is
// the default button); the caller connects them.
struct CancelSaveButtons {
  QPushButton* cancel;
  QPushButton* save;
};
CancelSaveButtons addCancelSaveButtons(QWidget* parent, QHBoxLayout* row);
// The same buttons at the right end of a row added at the foot of `column`.
CancelSaveButtons addCancelSaveRow(QWidget* parent, QBoxLayout* column);

class PrimaryButton : public QPushButton {
  Q_OBJECT

 public:
  explicit PrimaryButton(const QString& title = {}, QWidget* parent = nullptr);
  bool isHovered() const { return mHovered; }
  QColor fillColor() const;

 protected:
  PrimaryButton(const QString& title, QColor base, QColor hover, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QColor mBase;
  QColor mHover;
  bool mHovered = false;
};

class PrimaryWarningButton : public PrimaryButton {
  Q_OBJECT

 public:
  explicit PrimaryWarningButton(const QString& title = {}, QWidget* parent = nullptr);
};

// At least `minimumWidth` points wide (85 when unset); a wider title keeps its width.
class MinWidthButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr double kDefaultMinimumWidth = 85.0;
  using QPushButton::QPushButton;
  void setMinimumWidthPoints(std::optional<double> width);
  std::optional<double> minimumWidthPoints() const;
  QSize sizeHint() const override;

 private:
  std::atomic<double> mMinimum{-1.0};
};

// A large flat button (a tile of a grid) that draws no bezel, only a darker panel while pressed.
// It is never left pressed when it is hidden or moved to another window.
class LargeItemButton : public QPushButton {
  Q_OBJECT

 public:
  explicit LargeItemButton(const QString& title = {}, QWidget* parent = nullptr);
  // Without a title the width is left to the layout (-1).
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
};

// A pop-up button that shows the text of a key while nothing is chosen.
class PopUpButtonWithPlaceholder : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  // The key's text in the user's language is the placeholder.
  void setPlaceholderKey(const QString& key);
};

// Clicks go to `toggled` and never start editing.
class ToggleTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit ToggleTextField(QWidget* parent = nullptr);

 signals:
  void toggleTextField(ToggleTextField* field);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class ReportFocusTextField;

// What a ReportFocusTextField tells its delegate when it gains or loses focus; a delegate
// answers the ones it wants (the others do nothing).
class ReportFocusDelegate {
 public:
  virtual ~ReportFocusDelegate() = default;
  virtual void gotFocus(ReportFocusTextField* field) { (void)field; }
  virtual void lostFocus(ReportFocusTextField* field) { (void)field; }
};

class ReportFocusTextField : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

  // Not owned: the delegate clears itself before it goes (as a rule it owns the field).
  void setFocusDelegate(ReportFocusDelegate* delegate) { mFocusDelegate = delegate; }
  ReportFocusDelegate* focusDelegate() const { return mFocusDelegate; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  ReportFocusDelegate* mFocusDelegate = nullptr;
};

// A tab of a page's own row of tabs: a framed button that stays pressed while its page shows,
// reached by Tab and read by a screen reader as a page tab (selected while pressed).
class PageTabButton : public QToolButton {
  Q_OBJECT

 public:
  explicit PageTabButton(QWidget* parent = nullptr);
};

// The arrow before a group that folds open: read by a screen reader as an expandable button,
// expanded while it is checked.
class DisclosureButton : public QToolButton {
  Q_OBJECT

 public:
  explicit DisclosureButton(QWidget* parent = nullptr);
};
