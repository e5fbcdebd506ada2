#pragma once
// A small error icon beside a form field that opens a popover with the error text. Hiding the
// button closes its popover; so does the next click or key, which still reaches its own target.

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;

class ErrorButton : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString errorText READ errorText WRITE setErrorText)

 public:
  static constexpr int kPopoverTextWidth = 350;

  explicit ErrorButton(QWidget* parent = nullptr);
  ~ErrorButton() override;

  QString errorText() const { return mErrorText; }
  void setErrorText(const QString& text);
  // Shows the popover under the button, below any of the window's controls it would cover there;
  // nothing while the button is not in a shown window.
  void showPopover();
  bool isPopoverVisible() const;
  QLabel* label() const { return mLabel; }
  void setVisible(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void hidePopover();
  // The top of `balloon` moved down past the window's controls it would cover, within `area`.
  int freeTop(QRect balloon, const QRect& area) const;

  QString mErrorText;
  QPointer<QFrame> mPopover;
  QLabel* mLabel = nullptr;
};
