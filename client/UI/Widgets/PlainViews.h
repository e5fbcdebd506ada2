#pragma once
// Small views the pages are built from: a flat colour, views and fields that let clicks pass
// through, the themed panel, controls that take no space while hidden or empty, a scroll view
// that sizes itself to its content within limits (and hands wheel events to the page while it
// does not need to scroll), a table whose size follows its rows, and a busy spinner.
//
// Qt's coordinates already grow downwards, so no view needs flipping.

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <optional>

class QBoxLayout;
class QProgressBar;
class QStackedWidget;
class QTabBar;

// Fills itself with one colour (the palette's background at first).
class ColorView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)

 public:
  explicit ColorView(QWidget* parent = nullptr);
  QColor backgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(const QColor& colour);
  // A swatch of a colour keeps a thin outline in the palette's text colour, so that a colour near
  // the window's (a dark blue on a dark desktop) still shows.
  void setOutlined(bool outlined);

 signals:
  void backgroundColorChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor mBackgroundColor;
  bool mOutlined = false;
};

// A control that takes no space while hidden, nor (`kEmptyTextCollapses`) without text.
template <class Base, bool kEmptyTextCollapses>
class Collapsing : public Base {
 public:
  using Base::Base;
  void setVisible(bool visible) override {
    Base::setVisible(visible);
    this->updateGeometry();
  }
  QSize sizeHint() const override { return collapsed() ? QSize(0, 0) : Base::sizeHint(); }
  QSize minimumSizeHint() const override { return collapsed() ? QSize(0, 0) : Base::minimumSizeHint(); }

 private:
  bool collapsed() const {
    if (this->isHidden()) return true;
    if constexpr (kEmptyTextCollapses) return this->text().isEmpty();
    return false;
  }
};

class CollapsibleTextField : public Collapsing<QLabel, true> {
  Q_OBJECT

 public:
  explicit CollapsibleTextField(const QString& text = {}, QWidget* parent = nullptr) : Collapsing(text, parent) {}
};

class CollapsibleButton : public Collapsing<QPushButton, true> {
  Q_OBJECT

 public:
  explicit CollapsibleButton(const QString& title = {}, QWidget* parent = nullptr) : Collapsing(title, parent) {}
};

class CollapsibleView : public Collapsing<QWidget, false> {
  Q_OBJECT

 public:
  explicit CollapsibleView(QWidget* parent = nullptr) : Collapsing(parent) {}
};

// Clicks reach the views behind these.
class NonResponsiveImageView : public QLabel {
  Q_OBJECT

 public:
  explicit NonResponsiveImageView(QWidget* parent = nullptr);
};

class NonResponsiveTextField : public CollapsibleTextField {
  Q_OBJECT

 public:
  explicit NonResponsiveTextField(const QString& text = {}, QWidget* parent = nullptr);
};

// Swallows a mouse press: neither acts on it nor hands it to its parent.
class NonResponsiveView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// The program's themed panel. A partial repaint inside the bounds only fills the repainted area.
class ThemeBox : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A scroll view as large as its content within optional limits. Past the maximum height it
// shows its vertical scroll bar and scrolls with the wheel; below it the wheel goes to the page
// around it. A compression flag gives up the size in that direction (-1: no preference).
class NoScrollView : public QScrollArea {
  Q_OBJECT
  Q_PROPERTY(bool enableScrollEvents READ enableScrollEvents WRITE setEnableScrollEvents)

 public:
  explicit NoScrollView(QWidget* parent = nullptr);
  // A new view holding `view`, whose width follows the scroll view's.
  static NoScrollView* nonScrollingEmbeddedView(QWidget* view, QWidget* parent = nullptr);

  // The view scrolled; its size changes are followed.
  void setDocumentView(QWidget* view);
  QWidget* documentView() const { return widget(); }

  bool enableScrollEvents() const { return mEnableScrollEvents; }
  void setEnableScrollEvents(bool enable) { mEnableScrollEvents = enable; }
  bool allowsHorizontalCompression = false;
  bool allowsVerticalCompression = false;
  std::optional<double> minHeight, maxHeight, minWidth, maxWidth;

  // The size for the content and the limits; shows or hides the scroll bars on the way.
  QSize fittingSize();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint().expandedTo(QSize(0, 0)); }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void pinDocumentWidth();

  bool mEnableScrollEvents = false;
  bool mPinnedWidth = false;
};

// A table as large as its rows: their heights summed, the widest row's width.
class SizedTableView : public QTableView {
  Q_OBJECT

 public:
  explicit SizedTableView(QWidget* parent = nullptr);
  void setModel(QAbstractItemModel* model) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Row heights changed: the size follows at the next layout.
  void noteHeightOfRowsChanged();
};

// The frame of a page with tabs: the page in the control background, a centred tab bar
// ("tabControl") over the stack of the tabs ("tabView"), `spacing` points apart.
struct PageTabs {
  QBoxLayout* layout = nullptr;
  QTabBar* tabControl = nullptr;
  QStackedWidget* tabView = nullptr;
};
PageTabs makePageTabs(QWidget* page, int spacing);

// A scroll view without a frame whose content widget follows its size, named `name` (unnamed
// when null).
QScrollArea* plainScrollArea(QWidget* parent, const char* name = nullptr);

// The area scrolls a list of controls: Tab goes to them, and the area scrolls the one with the
// focus into view, so the area itself is no stop of the order of Tab (a stop a screen reader
// could name by nothing).
void scrollsItsControls(QScrollArea* area);

// A busy spinner: a bar that runs without end (range 0 to 0) and shows no text, named `name`
// (unnamed when null).
QProgressBar* busySpinner(QWidget* parent, const char* name = nullptr);
